// Backup, restore, shutdown and bring-online through the embedded service manager.
#include "common/fb/Service.h"
#include "common/fb/Attachment.h"
#include "common/fb/Statement.h"
#include "common/fb/Transaction.h"
#include "tests/support/TestDatabase.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace fb;

namespace {

// Counts a table's rows over an attachment opened and dropped on each call, so the original and
// the restored file can be read side by side.
qint64 count(const ConnectionParams& params, const QString& table)
{
    Attachment db(params);
    db.connect();
    Transaction tr(db);
    Statement st(db, tr);
    st.setSql(QStringLiteral("select count(*) from %1").arg(table));
    return st.open().value(0, 0).toLongLong();
}

// Adds 250 films through the I_FILM_NEW procedure, titles carrying non-ASCII characters, and one
// person with a 200000-byte photo, then commits, so the backup has many rows and a large blob to
// carry.
void fill(const ConnectionParams& params)
{
    Attachment db(params);
    db.connect();
    Transaction tr(db);
    Statement st(db, tr);
    for (int i = 0; i < 250; ++i) {
        st.setSql(QStringLiteral("select NUMFILM from I_FILM_NEW(:t, NULL)"));
        st.setParam(QStringLiteral("t"), QStringLiteral("Film n°%1 — été").arg(i));
        st.open();
    }
    st.setSql(QStringLiteral("insert into GENS (ALIAS, PHOTO) values ('Louis Jouvet', :p)"));
    st.setParam(QStringLiteral("p"), QByteArray(200000, '\x42'));
    st.execute();
    tr.commit();
}

TEST(ServiceTest, BackupThenRestoreGivesTheSameRows)
{
    testsupport::TestDatabase database;
    fill(database.appParams());
    const QString backup = database.folder() + QStringLiteral("/KADREX21.fkb");
    const QString restored = database.folder() + QStringLiteral("/Restaurée.FDB");

    Service service({QString(), QStringLiteral("SYSDBA"), testsupport::AdminPassword});
    QStringList lines;
    // The callback collects the verbose output line by line; more than ten lines, one naming FILM,
    // show the tables were walked.
    service.backup(database.path(), backup, [&](const QString& line) { lines << line; });
    EXPECT_TRUE(QFileInfo(backup).size() > 0);
    EXPECT_GT(lines.size(), 10);
    EXPECT_TRUE(lines.join('\n').contains(QStringLiteral("FILM"))) << lines.join('\n').toStdString();

    lines.clear();
    service.restore(backup, restored, {}, [&](const QString& line) { lines << line; });
    EXPECT_GT(lines.size(), 10);

    // Only the database path changes, so the restored copy is read as the same application user.
    fb::ConnectionParams restoredParams = database.appParams();
    restoredParams.database = restored;
    // System tables are compared too, so procedures and triggers must survive the round trip.
    for (const char* table : {"FILM", "GENS", "VERSION_BASE", "RDB$PROCEDURES", "RDB$TRIGGERS"})
        EXPECT_EQ(count(restoredParams, QString::fromLatin1(table)),
                  count(database.appParams(), QString::fromLatin1(table)))
            << table;
}

TEST(ServiceTest, RestoreOfSomethingThatIsNoBackupFails)
{
    testsupport::TestDatabase database;
    Service service({QString(), QStringLiteral("SYSDBA"), testsupport::AdminPassword});
    // A plain database file given as a backup, and a missing source file, must each throw Error.
    EXPECT_THROW(service.restore(database.path(), database.folder() + QStringLiteral("/x.FDB"), {}), Error);
    EXPECT_THROW(service.backup(database.folder() + QStringLiteral("/absente.FDB"),
                                database.folder() + QStringLiteral("/x.fkb")),
                 Error);
}

TEST(ServiceTest, ShutdownAndBringOnline)
{
    testsupport::TestDatabase database;
    Service service({QString(), QStringLiteral("SYSDBA"), testsupport::AdminPassword});
    // A full shutdown refuses the application user until bringOnline; the same Attachment object
    // can then connect.
    service.shutdown(database.path(), ShutdownMode::Full);
    Attachment db(database.appParams());
    EXPECT_THROW(db.connect(), Error);
    service.bringOnline(database.path());
    EXPECT_NO_THROW(db.connect());
    db.disconnect();
    // The multi-user shutdown still lets the administrator's backup through.
    service.shutdown(database.path(), ShutdownMode::Multi);
    EXPECT_NO_THROW(service.backup(database.path(), database.folder() + QStringLiteral("/multi.fkb")));
    service.bringOnline(database.path());
    EXPECT_NO_THROW(db.connect());
}

} // namespace
