#pragma once

#include "common/fb/Error.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace fb {
struct ConnectionParams;
class Attachment;
class Statement;
class Transaction;
} // namespace fb

namespace schema {

// The base schema script: external functions, domains, generators, tables, the film-list view,
// keys, indexes, the role and its grants (schema 1.0.0).
QString baseScript();

// The insert procedures, key and delete triggers and their grants, one statement each, in order.
QStringList procsAndTriggersStatements();

// Prepares, executes and commits each statement in turn through `statement` (which belongs to
// the connection of the database being built). The first failure raises; what ran stays committed.
void createProcsAndTriggers(fb::Statement& statement);

// An update script as shipped: two header lines, statements, and the INSERT that records it.
struct UpdateScript {
    QString fromVersion;
    QString toVersion;
    QString fileName;
    QString text;
};
// The shipped updates, from 1.0.0 up to the required version, in the order they apply.
const std::vector<UpdateScript>& updateScripts();

inline const QString ScriptFirstLine = QStringLiteral("-- # Script Kadrelio # --");
QString scriptSecondLine(const QString& fromVersion);

// The lines every administrative script runs behind: dialect, names and a CONNECT as the
// administrator. The CONNECT line has a ";" only when `terminated`.
QStringList adminPrefix(const QString& database, const QString& adminPassword, bool terminated);

// The CREATE DATABASE script of a new database (dialect 3, page size 4096, charset NONE).
QStringList createDatabaseScript(const QString& database, const QString& adminPassword);

// Applies one update script to the database `db` is set to, as the administrator, in `tr`.
void applyUpdateScript(fb::Attachment& db, fb::Transaction& tr, const QString& script, const QString& adminPassword);

// Replays one update recorded in another database's VERSION_BASE on `db`: runs its text behind
// the administrator prefix, then records the same row. Commits on success.
void replayRecordedUpdate(fb::Attachment& db, fb::Transaction& tr, const QString& version, const QString& scriptText,
                          const QString& adminPassword);

struct NewDatabase {
    QString database;      // as the engine sees it: "path" or "host:path"
    QString adminPassword; // of SYSDBA
};
// Builds a new database at the required version: CREATE DATABASE, the base script, the
// procedures and triggers, then every shipped update in order. `db` stays attached to it.
void buildNewDatabase(fb::Attachment& db, const NewDatabase& target);

// One row of a database's VERSION_BASE.
struct RecordedUpdate {
    QString version;
    QString scriptText;
};
// The VERSION_BASE rows of the attached database, in the order they were applied (ID_MODIF). Throws fb::Error.
std::vector<RecordedUpdate> recordedUpdates(fb::Attachment& db, fb::Transaction& tr);
// Builds a new database as another one was: CREATE DATABASE, the base script, the procedures and triggers, then
// each of `updates` replayed in turn. `db` stays attached to it; the first failure raises, what ran stays.
void buildDatabaseLike(fb::Attachment& db, const NewDatabase& target, const std::vector<RecordedUpdate>& updates);

// The newest recorded version of the attached database (throws when it records none).
QString recordedVersion(fb::Attachment& db, fb::Transaction& tr);

// A new database file that did not take its name: no build folder could be made beside it, or the name could not be
// given. error() is errno's value (EEXIST: something took the name while the file was built).
class PlacingError : public fb::Error {
public:
    PlacingError(const QString& message, int error) : fb::Error(message), m_error(error) {}
    int error() const { return m_error; }

private:
    int m_error;
};

// Builds the database file `path` of this computer (the embedded engine's) so that no part-built file ever stands
// under that name: `build` makes it, through `db`, under the name it is given in a folder of our own beside `path`
// (files::BuildFolder), and it takes `path` only once whole, never over what has the name by then. `db` is left
// detached. Throws what `build` throws (its message naming `path`), or PlacingError.
// With `replace`, the whole file is renamed over what has the name (the name itself, a link there included).
void buildFileAt(fb::Attachment& db, const QString& path, const std::function<void(const QString& building)>& build,
                 bool replace = false);

// buildFileAt with buildNewDatabase, as the administrator: a new database at the required version. Returns the
// version it records.
QString createDatabaseFile(const QString& path, const QString& adminPassword);

// Why probeDatabase refuses a database a restore left unfinished.
inline const QString RestoredIncompleteText = QStringLiteral("la base restaurée est incomplète");

// Why probeDatabase refuses a database that carries triggers of its own on connections or transactions: ours has
// none, and one of them runs at every attach of the program's user, where it could loop or refuse.
inline const QString DatabaseTriggersText =
    QString::fromUtf8("la base contient des déclencheurs de base de données (à la connexion ou aux transactions) "
                      "qu'une base de Kadrelio n'a pas");

// The administrator's connection to a file not trusted yet: its database triggers do not run.
fb::ConnectionParams untrustedConnection(const QString& database, const QString& adminUser,
                                         const QString& adminPassword);

// What a database file that is not open holds: a restored one before it is put in place, a copy left beside
// the collection.
struct DatabaseProbe {
    QString version; // NoRecordedVersion for ours from before the versions were recorded
    qint64 films = 0;
};
// Attaches `database` as the administrator, its database triggers off, and reads it. Throws fb::Error when it does
// not open, is still shut down (a restore that did not end leaves it so), is no database of ours, or carries
// database triggers (DatabaseTriggersText).
DatabaseProbe probeDatabase(const QString& database, const QString& adminUser, const QString& adminPassword);
// The same reading on `probe`, attached by the caller with untrustedConnection (so that another thread may cancel
// it); detaches it at the end.
DatabaseProbe probeDatabase(fb::Attachment& probe);

} // namespace schema
