#pragma once

#include <QString>

#include <sys/stat.h>

#include <vector>

// The files that a run stopped halfway (program killed, power cut) leaves behind: the copies of the database that
// an update script and a restore keep beside it while they work, the database a restore had finished but not yet
// put in place, an exchange file half restored, a backup half written. Each is told at the next start, and none
// is deleted without a yes.
struct SafetyCopy {
    enum class Kind {
        BeforeScript,     // the database as it was before an update script
        BeforeRestore,    // the database as it was before a restore put another in its place
        RestoredDatabase, // the database a restore made, not yet in its place
        UnfinishedImport, // an exchange file restored for an import that did not end
        UnfinishedBackup, // the temporary file of a backup that did not end
        SetAside,         // the database as it was when a copy was put in its place ("….remplacée-…")
        UnfinishedBuild,  // a folder of ours where a copy or a new database was being built
    };
    Kind kind;
    QString path;
};

inline const QString BeforeScriptSuffix = QStringLiteral(".avant-script");
inline const QString BeforeRestoreSuffix = QStringLiteral(".avant-restauration");
// The restore's new database, beside the live one until it has proved good.
inline const QString RestoreDatabaseFile = QStringLiteral("ZunyclZBEADZ52.WFZ");
// An exchange file restored beside the import database before it takes its place.
inline const QString ImportRestoreFile = QStringLiteral("ExtractKADREX21.FDB.restauration");
// A backup or an exchange file being written.
inline const QString PartialSuffix = QStringLiteral(".part");
// The engine of this process writes each of these in a folder of ours beside its target, named after its purpose
// (files::BuildFolder): a restored database, a backup or an exchange file, an exchange file restored for an import.
inline const QString RestoreFolderPurpose = QStringLiteral("restauration");
inline const QString BackupFolderPurpose = QStringLiteral("sauvegarde");
inline const QString ImportFolderPurpose = QStringLiteral("importation");

// The copies, the files set aside and the restored database beside the local database file `database`, by name
// (the restored database also inside a restore's folder of ours): regular files only, a link is no file of ours.
// Then the folders of ours where a copy or a new database was being built (real folders of this user).
std::vector<SafetyCopy> safetyCopiesOf(const QString& database);
// What an import or a backup stopped halfway left in the program folder ("Sauvegardes", "Fiches"), beside its
// target or inside its folder of ours.
std::vector<SafetyCopy> leftoversIn(const QString& programFolder);

// Tells the user of each file safetyCopiesOf finds and offers to put a copy, a file set aside or the restored
// database in the place of `database`; the current file is then kept under another name. Keeping the files is the
// default. Only a file of this user (or root's) that others cannot write and that reads as a whole database of ours
// without database triggers is offered in place, read beforehand on a copy of its own so that it keeps its bytes;
// it takes the mode of the file it replaces (0600 when none). A folder of ours left by a build is offered for
// deletion. Run while the program has the database not attached; a file another program has open is left alone.
void offerSafetyCopies(const QString& database);
// Tells the user of each file leftoversIn finds, and deletes it after a yes.
void offerLeftovers(const QString& programFolder);

// `stem` followed by "-AAAAMMJJ-HHMMSS" (and "-2", "-3"... while taken): a name nothing has yet.
QString freeDatedName(const QString& stem);
// The path that a safety copy of `database` of this kind takes: its plain name, or a dated one when a copy
// already has it.
QString freeCopyName(const QString& database, const QString& suffix);
// The free name the current database takes when a copy is put in its place ("….remplacée-AAAAMMJJ-HHMMSS").
QString setAsideName(const QString& database);
// "1 film", "2 000 films".
QString filmCountText(qint64 films);
// An engine, or another program, has the file open under its lock.
bool heldByAnother(const QString& path);
// "modifiée le JJ/MM/AAAA à HH:MM, N octets".
QString fileDescription(const QString& path);
// Why the file open at `fd` may not take the place of a database: not a regular file, another user's (root's
// files count as the user's), writable by all; empty when it may. `seen` receives what the file is.
QString placingProblem(int fd, struct stat& seen);
// The same for the file at `path` (a link is not followed).
QString placingProblem(const QString& path);
// Deletes the file `path` once `question` has its yes; says why when it cannot. True when it went.
bool deleteAfterYes(const QString& path, const QString& question);
