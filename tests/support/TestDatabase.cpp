/*
 * Builds and hands out the databases the tests work on. A template at the required schema version
 * and older-version templates are each built once per run under a file lock, so test programs
 * running at once share them. Tests then get private copies in temporary folders, and
 * one-statement SQL helpers that commit on their own. Every build path calls setupEngine before
 * its first database call; folder paths come from build-time macros unless the environment
 * overrides them.
 */
#include "tests/support/TestDatabase.h"

#include "common/fb/Environment.h"
#include "common/fb/Statement.h"
#include "common/fb/Transaction.h"
#include "common/schema/Schema.h"
#include "common/schema/Version.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <gtest/gtest.h>

#include <functional>

namespace testsupport {

QString binDir()
{
    // The environment variable wins over the build-time path, so a program started by hand can be
    // pointed elsewhere; TestMain sets it from this value when it is unset.
    return qEnvironmentVariable("KADRELIO_BIN_DIR", QStringLiteral(KAD_BIN_DIR));
}

QString sourceDir()
{
    return qEnvironmentVariable("KADRELIO_SOURCE_DIR", QStringLiteral(KAD_SOURCE_DIR));
}

void setupEngine()
{
    // A function-local static is initialised once per process, even across threads, so the engine
    // environment is set up on the first call only.
    static const bool done = [] {
        fb::setupEngineEnvironment(binDir());
        return true;
    }();
    (void)done;
}

namespace {

// A database that test programs share, built once: they run in parallel, the first one builds it under a name of its
// own and renames it into place, the others wait for it.
QString builtOnce(const QString& path, const std::function<void(const QString& building)>& build)
{
    setupEngine();
    QDir().mkpath(QFileInfo(path).path());
    // The lock serialises builders across processes and is released when `lock` is destroyed at
    // return, after the rename, so a waiter that takes it next finds the file and skips building.
    QLockFile lock(path + QStringLiteral(".lock"));
    lock.setStaleLockTime(0);
    lock.lock();
    if (!QFileInfo::exists(path)) {
        // Building under another name and renaming last keeps the final path from ever naming a
        // half-built database; a `.building` file left by an interrupted run is removed first.
        const QString building = path + QStringLiteral(".building");
        QFile::remove(building);
        build(building);
        QFile::rename(building, path);
    }
    return path;
}

} // namespace

QString templateDatabase()
{
    return builtOnce(QStringLiteral(KAD_TEST_TEMPLATE), [](const QString& building) {
        fb::Attachment db;
        schema::buildNewDatabase(db, {building, AdminPassword});
    });
}

void buildOlderDatabase(const QString& path, const QString& version)
{
    fb::Attachment db;
    db.params() = {QString(), QStringLiteral("SYSDBA"), QString(), QString()};
    schema::buildDatabaseLike(db, {path, QString()}, {});
    fb::Transaction tr(db);
    // Updates apply in order up to and including the one whose target is `version`: the check runs
    // before each apply, so the loop stops right after the match, and NoRecordedVersion applies
    // none.
    bool reached = version == schema::NoRecordedVersion;
    for (const schema::UpdateScript& update : schema::updateScripts()) {
        if (reached)
            break;
        schema::applyUpdateScript(db, tr, update.text, QString());
        reached = update.toVersion == version;
    }
    // A version that no shipped update reaches is recorded as one more update, whose script
    // creates table FUTURE, on top of all of them.
    if (!reached)
        schema::replayRecordedUpdate(db, tr, version, QStringLiteral("CREATE TABLE FUTURE (A INTEGER);"), QString());
}

QString olderTemplate(const QString& version)
{
    return builtOnce(QStringLiteral(KAD_TEST_OLDER_DIR "/ancienne-%1.fdb").arg(version),
                     [&version](const QString& building) { buildOlderDatabase(building, version); });
}

void copyDatabase(const QString& source, const QString& path)
{
    // QFile::copy refuses an existing destination, so `path` must be new; any failure throws.
    if (!QFile::copy(source, path))
        throw std::runtime_error("cannot copy " + source.toStdString() + " to " + path.toStdString());
    QFile(path).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

TestDatabase::TestDatabase()
{
    // The copy sits inside `m_dir`, which QTemporaryDir removes with the object.
    m_path = m_dir.filePath(QStringLiteral("KADREX21.FDB"));
    copyDatabase(templateDatabase(), m_path);
}

fb::ConnectionParams TestDatabase::adminParams() const
{
    return {m_path, QStringLiteral("SYSDBA"), AdminPassword, QString()};
}

fb::ConnectionParams TestDatabase::appParams() const
{
    return {m_path, QStringLiteral("KADREX21"), AppPassword, QStringLiteral("ADMINKADR")};
}

QVariant runSql(const QString& path, const QString& text, const QVariantList& values)
{
    // Connects as SYSDBA with an empty password.
    fb::Attachment db({path, QStringLiteral("SYSDBA"), QString(), QString()});
    db.connect();
    return runSql(db, text, values);
}

QVariant runSql(fb::Attachment& db, const QString& text, const QVariantList& values)
{
    fb::Transaction tr(db);
    fb::Statement st(db, tr);
    st.setSql(text);
    for (int i = 0; i < values.size(); ++i)
        st.setParam(i, values[i]);
    st.execute();
    // Only a select fetches. A select with no rows, or any other statement, gives a null QVariant;
    // the statement is closed before the commit.
    const QVariant first = st.type() == fb::StatementType::Select && st.fetch() ? st.value(0) : QVariant();
    st.close();
    tr.commit();
    return first;
}

} // namespace testsupport
