/*
 * Builds, upgrades and inspects the program's database from SQL held in Qt resources. A new
 * database is made by buildBase (CREATE DATABASE and the base script, then a fresh attachment for
 * the procedures and triggers). It is then brought forward either by the shipped update scripts or
 * by replaying another database's VERSION_BASE rows, each run by runAsAdmin behind the
 * administrator prefix in the one transaction the caller shares. buildFileAt wraps such a build so
 * the file is made under a private folder and only then renamed into place. probeDatabase reads a
 * file attached with its database triggers off and refuses it when it looks unfinished or foreign.
 */
#include "common/schema/Schema.h"

#include "common/fb/Attachment.h"
#include "common/fb/Error.h"
#include "common/fb/ScriptParser.h"
#include "common/fb/ScriptRunner.h"
#include "common/fb/Statement.h"
#include "common/fb/Transaction.h"
#include "common/schema/Version.h"
#include "common/text/FileOps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

namespace schema {

namespace {

QString resourceText(const QString& path)
{
    QFile file(path);
    // A missing resource is reported by its resource path, so a build that lacks a script fails
    // before touching any database.
    if (!file.open(QIODevice::ReadOnly))
        throw fb::Error(QStringLiteral("Script de schéma introuvable : %1").arg(path));
    return QString::fromUtf8(file.readAll());
}

std::vector<UpdateScript> loadUpdateScripts()
{
    std::vector<UpdateScript> scripts;
    const QDir dir(QStringLiteral(":/schema/sql/updates"));
    // Sorted by file name, so that name order is the order updates apply in.
    const QStringList names = dir.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name);
    // The second line, trimmed, must read exactly as scriptSecondLine builds it; the captured word
    // becomes fromVersion.
    static const QRegularExpression second(QStringLiteral("^-- # (\\S+) # --$"));
    // toVersion is the quoted version of the first VERSION_BASE insert anywhere in the text, in
    // any letter case.
    static const QRegularExpression reached(
        QStringLiteral("INSERT\\s+INTO\\s+VERSION_BASE\\s*\\(\\s*NUM_VERSION\\s*,\\s*SCRIPT_MODIF\\s*\\)\\s*VALUES\\s*"
                       "\\(\\s*'([^']+)'"),
        QRegularExpression::CaseInsensitiveOption);
    for (const QString& name : names) {
        UpdateScript script;
        script.fileName = name;
        script.text = resourceText(dir.filePath(name));
        const QStringList lines = script.text.split(QLatin1Char('\n'));
        // QStringList::value gives an empty string past the end, so a one-line script fails the
        // checks below instead of reading out of range.
        const QRegularExpressionMatch from = second.match(lines.value(1).trimmed());
        const QRegularExpressionMatch to = reached.match(script.text);
        // One malformed file aborts the whole load; no partial list is returned.
        if (lines.value(0).trimmed() != ScriptFirstLine || !from.hasMatch() || !to.hasMatch())
            throw fb::Error(QStringLiteral("Script de mise à jour mal formé : %1").arg(name));
        script.fromVersion = from.captured(1);
        script.toVersion = to.captured(1);
        scripts.push_back(script);
    }
    return scripts;
}

} // namespace

QString baseScript()
{
    return resourceText(QStringLiteral(":/schema/sql/base.sql"));
}

QStringList procsAndTriggersStatements()
{
    QStringList statements;
    for (const fb::ScriptCommand& command :
         fb::parseScript(resourceText(QStringLiteral(":/schema/sql/procs_and_triggers.sql"))))
        statements << command.text;
    return statements;
}

void createProcsAndTriggers(fb::Statement& statement)
{
    for (const QString& sql : procsAndTriggersStatements()) {
        statement.setSql(sql);
        statement.prepare();
        statement.execute();
        // The statement's SQL is cleared before each commit, and each statement is committed on
        // its own, so the next one is prepared in a new transaction.
        statement.setSql(QString());
        statement.transaction().commit();
    }
}

const std::vector<UpdateScript>& updateScripts()
{
    // Loaded once, on first use, with C++ thread-safe static initialisation; if loading throws,
    // the next call tries again.
    static const std::vector<UpdateScript> scripts = loadUpdateScripts();
    return scripts;
}

QString scriptSecondLine(const QString& fromVersion)
{
    // For "1.0.0" this gives "-- # 1.0.0 # --", the form the second-line pattern in
    // loadUpdateScripts accepts.
    return QStringLiteral("-- # %1 # --").arg(fromVersion);
}

QStringList adminPrefix(const QString& database, const QString& adminPassword, bool terminated)
{
    return {QStringLiteral("SET SQL DIALECT 3;"), QStringLiteral("SET NAMES NONE;"),
            QStringLiteral("CONNECT ") + fb::quoteLiteral(database) + QStringLiteral(" USER 'SYSDBA' PASSWORD ") +
                fb::quoteLiteral(adminPassword) + (terminated ? QStringLiteral(";") : QString())};
}

QStringList createDatabaseScript(const QString& database, const QString& adminPassword)
{
    // The CREATE DATABASE statement spans four lines and has a ";" only on its last one.
    return {QStringLiteral("SET SQL DIALECT 3;"),
            QStringLiteral("SET NAMES NONE;"),
            QStringLiteral("CREATE DATABASE ") + fb::quoteLiteral(database),
            QStringLiteral("USER 'SYSDBA' PASSWORD ") + fb::quoteLiteral(adminPassword),
            QStringLiteral("PAGE_SIZE 4096"),
            QStringLiteral("DEFAULT CHARACTER SET NONE;")};
}

namespace {

// Runs `lines` behind the administrator prefix in `tr`; commits on success, rolls back on failure.
void runAsAdmin(fb::Attachment& db, fb::Transaction& tr, const QStringList& lines, const QString& adminPassword,
                const QStringList& afterwards = {})
{
    fb::ScriptRunner runner(db, tr);
    try {
        // The shared transaction may have been committed by an earlier step, so it is started
        // again when needed.
        tr.ensureStarted();
        runner.run(adminPrefix(db.params().database, adminPassword, false) + lines);
        if (!afterwards.isEmpty())
            runner.run(afterwards);
        tr.commit();
    } catch (const fb::Error&) {
        // A failure can come after the transaction already ended, so rollback is only tried while
        // it is active; the original error is then rethrown.
        if (tr.isActive())
            tr.rollback();
        throw;
    }
}

} // namespace

void applyUpdateScript(fb::Attachment& db, fb::Transaction& tr, const QString& script, const QString& adminPassword)
{
    runAsAdmin(db, tr, {script}, adminPassword);
}

void replayRecordedUpdate(fb::Attachment& db, fb::Transaction& tr, const QString& version, const QString& scriptText,
                          const QString& adminPassword)
{
    // The trimmed text is what runs and what gets recorded again, so the new row holds the trimmed
    // text.
    const QString text = scriptText.trimmed();
    const QStringList record = {QStringLiteral("INSERT INTO VERSION_BASE(NUM_VERSION, SCRIPT_MODIF) Values("),
                                fb::quoteLiteral(version) + QStringLiteral(","),
                                fb::quoteLiteral(text) + QStringLiteral(");")};
    // The VERSION_BASE row is inserted after the script, in the same transaction: the commit keeps
    // both, a failure rolls back both.
    runAsAdmin(db, tr, {text}, adminPassword, record);
}

namespace {

// CREATE DATABASE, the base script and the procedures and triggers; `db` left attached to the new database.
void buildBase(fb::Attachment& db, fb::Transaction& tr, const NewDatabase& target)
{
    fb::ScriptRunner runner(db, tr);
    // Cleared before the parameters are copied below, so the reattachment carries no role either.
    db.params().role.clear();
    runner.run(createDatabaseScript(target.database, target.adminPassword));
    runner.run(baseScript());
    tr.commit();

    // The procedures and triggers are created on a fresh attachment, which sees the new tables.
    fb::ConnectionParams params = db.params();
    db.disconnect();
    // Uses the copy taken before disconnecting.
    db.connect(params);
    fb::Statement statement(db, tr);
    createProcsAndTriggers(statement);
}

} // namespace

void buildNewDatabase(fb::Attachment& db, const NewDatabase& target)
{
    // One transaction serves the base build and every update; runAsAdmin restarts it after each
    // commit.
    fb::Transaction tr(db);
    buildBase(db, tr, target);
    for (const UpdateScript& update : updateScripts())
        applyUpdateScript(db, tr, update.text, target.adminPassword);
}

std::vector<RecordedUpdate> recordedUpdates(fb::Attachment& db, fb::Transaction& tr)
{
    fb::Statement statement(db, tr);
    // ID_MODIF order is the order updates were applied, which replay must follow.
    statement.setSql(QStringLiteral("SELECT NUM_VERSION, SCRIPT_MODIF FROM VERSION_BASE ORDER BY ID_MODIF"));
    const fb::Dataset rows = statement.open();
    std::vector<RecordedUpdate> updates;
    for (int r = 0; r < rows.rowCount(); ++r)
        updates.push_back({rows.value(r, 0).toString(), rows.value(r, 1).toString()});
    return updates;
}

void buildDatabaseLike(fb::Attachment& db, const NewDatabase& target, const std::vector<RecordedUpdate>& updates)
{
    fb::Transaction tr(db);
    buildBase(db, tr, target);
    for (const RecordedUpdate& update : updates)
        replayRecordedUpdate(db, tr, update.version, update.scriptText, target.adminPassword);
}

QString recordedVersion(fb::Attachment& db, fb::Transaction& tr)
{
    fb::Statement statement(db, tr);
    // The newest row is the one with the highest ID_MODIF, not the greatest version string. An
    // empty table gives no row and raises below.
    statement.setSql(QStringLiteral(
        "SELECT NUM_VERSION FROM VERSION_BASE WHERE ID_MODIF = (SELECT MAX(ID_MODIF) FROM VERSION_BASE)"));
    const fb::Dataset rows = statement.open();
    if (rows.isEmpty())
        throw fb::Error(QStringLiteral("La base de données n'enregistre aucune version"));
    return rows.value(0, 0).toString();
}

void buildFileAt(fb::Attachment& db, const QString& path, const std::function<void(const QString& building)>& build,
                 bool replace)
{
    const QFileInfo target(path);
    const QString beside = target.absolutePath();
    // An empty path means the folder could not be made; errno is read at once, before another call
    // can change it.
    const files::BuildFolder folder(beside);
    if (folder.path().isEmpty()) {
        const int error = errno;
        throw PlacingError(QString::fromUtf8("Impossible de créer un dossier dans ") + beside + QStringLiteral(" : ") +
                               files::systemErrorText(error),
                           error);
    }
    const QString building = folder.path() + QLatin1Char('/') + target.fileName();
    try {
        build(building);
        // Detached before the rename, so the engine no longer holds the file it built.
        db.disconnect();
    } catch (const fb::Error& e) {
        try {
            // A failing disconnect is ignored so the build's own error is the one the caller sees.
            db.disconnect();
        } catch (const fb::Error&) {
        }
        // The engine names the file it was building: the user knows it by its final name.
        throw e.withMessage(QString(e.message()).replace(building, path));
    }
    // The engine makes its files 0660 whatever the umask: the new file is the user's alone, or, over a file,
    // takes that file's mode. Set here, in the folder of ours, before anyone else can open it.
    mode_t mode = 0600;
    // lstat does not follow a link: only a regular file standing at path lends its mode, masked to
    // permission bits (st_mode 0100640 gives 0640). A link, another kind of file or no file leaves
    // 0600.
    if (struct stat old; replace && ::lstat(QFile::encodeName(path).constData(), &old) == 0 && S_ISREG(old.st_mode))
        mode = old.st_mode & 0777;
    if (!files::setModeOnDisk(building, mode)) {
        const int error = errno;
        throw PlacingError(QStringLiteral("Impossible de placer la base sous ") + path + QStringLiteral(" : ") +
                               files::systemErrorText(error),
                           error);
    }
    if (!files::moveIntoPlace(building, path, replace)) {
        const int error = errno;
        // EEXIST means the name was taken while building, and gets its own message.
        throw PlacingError(error == EEXIST ? path + QString::fromUtf8(" existe déjà")
                                           : QStringLiteral("Impossible de placer la base sous ") + path +
                                                 QStringLiteral(" : ") + files::systemErrorText(error),
                           error);
    }
}

QString createDatabaseFile(const QString& path, const QString& adminPassword)
{
    fb::Attachment db;
    QString version;
    // The lambda captures db and version by reference; version is set only when the build and the
    // reading succeed, and the caller sees it only if placing succeeds too.
    buildFileAt(db, path, [&](const QString& building) {
        buildNewDatabase(db, {building, adminPassword});
        // buildNewDatabase leaves db attached to the new file, so the version is read through it.
        fb::Transaction tr(db);
        version = recordedVersion(db, tr);
        tr.commit();
    });
    return version;
}

fb::ConnectionParams untrustedConnection(const QString& database, const QString& adminUser,
                                         const QString& adminPassword)
{
    fb::ConnectionParams params{database, adminUser, adminPassword, QString()};
    // A file not yet trusted must not run its own connection or transaction triggers while it is
    // read.
    params.noDatabaseTriggers = true;
    return params;
}

DatabaseProbe probeDatabase(const QString& database, const QString& adminUser, const QString& adminPassword)
{
    fb::Attachment probe(untrustedConnection(database, adminUser, adminPassword));
    probe.connect();
    return probeDatabase(probe);
}

DatabaseProbe probeDatabase(fb::Attachment& probe)
{
    fb::Transaction tr(probe);
    fb::Statement state(probe, tr);
    state.setSql(QStringLiteral("select MON$SHUTDOWN_MODE from MON$DATABASE"));
    const fb::Dataset mode = state.open();
    // No row, or any shutdown mode other than 0, is refused.
    if (mode.isEmpty() || mode.value(0, 0).toInt() != 0)
        throw fb::Error(RestoredIncompleteText);
    // Database triggers (8192 and up; DDL ones from 16384) would run at every attach of the program's user.
    state.setSql(QStringLiteral("select count(*) from RDB$TRIGGERS where RDB$TRIGGER_TYPE >= 8192"));
    if (state.open().value(0, 0).toInt() > 0)
        throw fb::Error(DatabaseTriggersText);
    // Ours from before the versions were recorded: the base tables, no VERSION_BASE row.
    state.setSql(QStringLiteral(
        "select (select count(*) from RDB$RELATIONS where RDB$RELATION_NAME in ('FILM', 'GENS', 'ACTEUR')),"
        " (select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = 'VERSION_BASE') from RDB$DATABASE"));
    const fb::Dataset tables = state.open();
    // VERSION_BASE is queried only if it exists, since selecting from a missing table would fail.
    bool recorded = tables.value(0, 1).toInt() > 0;
    if (recorded) {
        state.setSql(QStringLiteral("select count(*) from VERSION_BASE"));
        recorded = state.open().value(0, 0).toInt() > 0;
    }
    DatabaseProbe found;
    // A recorded version wins. With no row, all three base tables present gives NoRecordedVersion.
    // Fewer than three sends it to recordedVersion, which fails on a missing or empty
    // VERSION_BASE. For example, counts 3 and 0 give NoRecordedVersion; counts 1 and 0 raise.
    found.version = recorded || tables.value(0, 0).toInt() < 3 ? recordedVersion(probe, tr) : NoRecordedVersion;
    state.setSql(QStringLiteral("select count(*) from FILM"));
    // Read as 64-bit, matching DatabaseProbe::films.
    found.films = state.open().value(0, 0).toLongLong();
    tr.commit();
    probe.disconnect();
    return found;
}

} // namespace schema
