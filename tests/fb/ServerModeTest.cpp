// A database on a local Firebird server, reached over localhost as the application user.
#include "common/fb/Attachment.h"
#include "common/fb/Service.h"
#include "common/fb/Statement.h"
#include "common/fb/Transaction.h"
#include "common/schema/Schema.h"
#include "common/schema/Version.h"
#include "tests/support/LocalServer.h"
#include "tests/support/TestDatabase.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <csignal>
#include <iostream>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace fb;

namespace {

// Another engine instance with the system's security database open, as a system server or another test run
// has it: the test server must not need that file. Nothing when it is already held by such an instance.
std::unique_ptr<Attachment> holdSystemSecurityDatabase()
{
    const QString system = QStringLiteral("/var/lib/firebird/3.0/system/security3.fdb");
    if (!QFileInfo::exists(system))
        return nullptr;
    auto db = std::make_unique<Attachment>(ConnectionParams{system, QStringLiteral("SYSDBA"), QString(), QString()});
    try {
        db->connect();
    } catch (const Error& e) {
        std::cout << "the system security database is held elsewhere: " << e.message().toStdString() << "\n";
        return nullptr;
    }
    return db;
}

class ServerModeTest : public ::testing::Test {
protected:
    testsupport::LocalServer local;
    QString state;
    qint64 pid = 0;
    quint16 port = 0;
    std::unique_ptr<Attachment> bystander;
    QString server() const { return QStringLiteral("localhost/%1").arg(port); }

    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "starting a server as user firebird needs root";
        testsupport::setupEngine();
        bystander = holdSystemSecurityDatabase();
        const QString failure = local.start();
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
        state = local.state();
        pid = local.pid();
        port = local.port();
    }

    void TearDown() override
    {
        local.stop();
        if (pid > 0) {
            EXPECT_FALSE(testsupport::LocalServer::running(pid)) << "the server is still running";
        }
        bystander.reset();
    }
};

TEST_F(ServerModeTest, ApplicationUserCallsTheServerFunctionOverLocalhost)
{
    const QString path = state + QStringLiteral("/db/KADREX21.FDB");
    const QString remote = server() + QLatin1Char(':') + path;
    {
        Attachment admin;
        schema::buildNewDatabase(admin, {remote, testsupport::AdminPassword});
    }
    Attachment db({remote, QStringLiteral("KADREX21"), testsupport::AppPassword, QStringLiteral("ADMINKADR")});
    db.connect();
    Transaction tr(db);
    Statement st(db, tr);
    st.setSql(QStringLiteral("select LOWER(CVRASCII(:t)), CURRENT_USER, CURRENT_ROLE from RDB$DATABASE"));
    st.setParam(QStringLiteral("t"), QStringLiteral("*Été à l'Opéra?"));
    const Dataset row = st.open();
    // The capital folds to a plain E, which LOWER then lowers.
    EXPECT_EQ(row.value(0, 0).toString(), QStringLiteral("%ete a l'opera_"));
    EXPECT_EQ(row.value(0, 1).toString().trimmed(), QStringLiteral("KADREX21"));
    EXPECT_EQ(row.value(0, 2).toString().trimmed(), QStringLiteral("ADMINKADR"));
    st.setSql(QStringLiteral("select NUMFILM from I_FILM_NEW('Le Corbeau', 'KRB')"));
    EXPECT_EQ(st.open().value(0, 0).toInt(), 2);
    tr.commit();
    db.disconnect();

    // A wrong password is refused by the server (the embedded engine checks none).
    Attachment intruder({remote, QStringLiteral("KADREX21"), QStringLiteral("mauvais"), QStringLiteral("ADMINKADR")});
    EXPECT_THROW(intruder.connect(), Error);

    // The server's service manager backs the database up.
    Service service({server(), QStringLiteral("SYSDBA"), testsupport::AdminPassword});
    EXPECT_NO_THROW(service.backup(path, state + QStringLiteral("/db/KADREX21.fkb")));
}

TEST_F(ServerModeTest, MultiUserShutdownSendsTheOthersAwayAndTheBackupRuns)
{
    const QString path = state + QStringLiteral("/db/KADREX21.FDB");
    const QString remote = server() + QLatin1Char(':') + path;
    {
        Attachment admin;
        schema::buildNewDatabase(admin, {remote, testsupport::AdminPassword});
    }
    // Another user's attachment, with work pending, as another program would hold it.
    Attachment other({remote, QStringLiteral("KADREX21"), testsupport::AppPassword, QStringLiteral("ADMINKADR")});
    other.connect();
    Transaction pending(other);
    Statement st(other, pending);
    st.setSql(QStringLiteral("select NUMFILM from I_FILM_NEW('En cours', 'N KR')"));
    st.open();

    Service service({server(), QStringLiteral("SYSDBA"), testsupport::AdminPassword});
    ASSERT_NO_THROW(service.shutdown(path, ShutdownMode::Multi, 0));
    // Only the administrator gets in while it is shut down.
    Attachment refused({remote, QStringLiteral("KADREX21"), testsupport::AppPassword, QStringLiteral("ADMINKADR")});
    EXPECT_THROW(refused.connect(), Error);
    const QString backup = state + QStringLiteral("/db/KADREX21.fkb");
    QStringList lines;
    ASSERT_NO_THROW(service.backup(path, backup, [&](const QString& line) { lines << line; }));
    EXPECT_FALSE(lines.isEmpty());
    ASSERT_NO_THROW(service.bringOnline(path));
    EXPECT_NO_THROW(refused.connect());
    refused.disconnect();
    // The attachment sent away is released on this side too.
    st.close();
    try {
        pending.rollback();
    } catch (const Error&) {
    }
    try {
        other.disconnect();
    } catch (const Error&) {
    }

    // The server restores it into a new file, which opens as the application user at the program's version.
    const QString restored = state + QStringLiteral("/db/RESTORED.FDB");
    ASSERT_NO_THROW(service.restore(backup, restored, Service::RestoreOptions{}));
    Attachment again({server() + QLatin1Char(':') + restored, QStringLiteral("KADREX21"), testsupport::AppPassword,
                      QStringLiteral("ADMINKADR")});
    ASSERT_NO_THROW(again.connect());
    Transaction tr(again);
    EXPECT_EQ(schema::recordedVersion(again, tr), schema::RequiredDbVersion);
    tr.commit();
}

} // namespace
