// The real program, started as a process over its own program folder.
#include "tests/support/ProgramProcess.h"
#include "app/core/SettingsFile.h"
#include "app/core/SharedValues.h"
#include "common/schema/Schema.h"
#include "tests/support/EndlessTrigger.h"
#include "tests/support/TestDatabase.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

namespace {

const QString DataBaseNameKey = QStringLiteral("MainForm\\DataBaseName");

class ProgramProcessTest : public ::testing::Test {
protected:
    testsupport::ProgramProcess program{QStringLiteral("Kadrex21")};

    void SetUp() override { ASSERT_TRUE(program.ready()); }

    QString folder(const QString& name) const { return program.folder(name); }
    QString settingsPath() const { return folder(kad::SettingsFileName); }
    QString storedDatabase() const { return TSettingsFile(settingsPath()).readString(DataBaseNameKey); }
    void placeDefaultDatabase()
    {
        QFile::remove(folder(kad::DefaultDatabaseFile));
        ASSERT_TRUE(QFile::copy(testsupport::templateDatabase(), folder(kad::DefaultDatabaseFile)));
    }
};

TEST_F(ProgramProcessTest, TermAndIntEndTheProgramCleanly)
{
    placeDefaultDatabase();
    for (const int number : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(number);
        QFile::remove(settingsPath());
        ASSERT_TRUE(program.start());
        ASSERT_TRUE(program.waitForWindow(QStringLiteral("TMainForm"))) << program.output();
        ASSERT_TRUE(program.endWith(number)) << program.output();
        EXPECT_TRUE(program.endedCleanly()) << program.exitCode() << program.output();
        // The quit stored the window's settings, the default database as the one to open next time.
        EXPECT_EQ(storedDatabase(), kad::DefaultDatabaseFile);
    }
}

// A box of the start, unanswered: the signal ends the program there, the start goes no further (no main window, no
// other box), and the settings keep the stored database.
TEST_F(ProgramProcessTest, TermAndIntEndTheProgramUnderABoxOfTheStart)
{
    struct Case {
        const char* box;
        bool defaultDatabaseOpens;
    };
    const Case cases[] = {
        {"neither the stored database nor the default one opens", false},
        {"the default database stands in for the stored one", true},
    };
    const QString stored = folder(QStringLiteral("Ailleurs.FDB"));
    for (const Case& c : cases) {
        if (c.defaultDatabaseOpens) {
            placeDefaultDatabase();
        } else {
            QFile junk(folder(kad::DefaultDatabaseFile));
            ASSERT_TRUE(junk.open(QIODevice::WriteOnly | QIODevice::Truncate));
            junk.write(QByteArray(8192, 'x'));
        }
        for (const int number : {SIGTERM, SIGINT}) {
            SCOPED_TRACE(std::string(c.box) + ", signal " + std::to_string(number));
            QFile::remove(settingsPath());
            QFile::remove(folder(kad::SettingsBackupFileName));
            TSettingsFile(settingsPath()).writeString(DataBaseNameKey, stored);
            ASSERT_TRUE(program.start());
            ASSERT_TRUE(program.waitForWindow(QStringLiteral("QMessageBox"))) << program.output();
            ASSERT_TRUE(program.endWith(number)) << program.output();
            EXPECT_TRUE(program.endedCleanly()) << program.exitCode() << program.output();
            EXPECT_EQ(storedDatabase(), stored);
            EXPECT_TRUE(QFile::exists(folder(kad::SettingsBackupFileName)));
            const QString shown = QString::fromStdString(program.output());
            EXPECT_EQ(shown.count(QStringLiteral("shown: QMessageBox:")), 1) << program.output();
            EXPECT_FALSE(shown.contains(QStringLiteral("shown: TMainForm:"))) << program.output();
        }
    }
}

// A collection whose connect trigger never ends holds the start inside the engine: a signal still ends the program,
// and the settings stay as the start found them.
TEST_F(ProgramProcessTest, TermAndIntEndAStartHeldInsideTheEngine)
{
    placeDefaultDatabase();
    testsupport::setupEngine();
    testsupport::addEndlessConnectTrigger(folder(kad::DefaultDatabaseFile));
    for (const int number : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(number);
        QFile::remove(settingsPath());
        TSettingsFile(settingsPath()).writeString(DataBaseNameKey, kad::DefaultDatabaseFile);
        ASSERT_TRUE(program.start());
        ASSERT_TRUE(program.waitForWindow(QStringLiteral("TSplashForm"))) << program.output();
        // The trigger's loop burns the processor; a start on its own uses a fraction of this.
        const QDeadlineTimer guard(testsupport::ProgramProcess::StartGuardMs);
        while (program.processorSeconds() < 3 && !guard.hasExpired())
            QThread::msleep(50);
        ASSERT_GE(program.processorSeconds(), 3);
        ASSERT_TRUE(program.endWith(number)) << program.output();
        EXPECT_TRUE(program.endedCleanly()) << program.exitCode() << program.output();
        EXPECT_FALSE(QString::fromStdString(program.output()).contains(QStringLiteral("shown: TMainForm:")))
            << program.output();
        EXPECT_EQ(storedDatabase(), kad::DefaultDatabaseFile);
    }
}

// A program folder without its database, nothing stored: the first start creates the database, says so and opens it;
// the next one opens it without a word.
TEST_F(ProgramProcessTest, AProgramFolderWithoutItsDatabaseStartsIntoANewEmptyCollection)
{
    const QString database = folder(kad::DefaultDatabaseFile);
    ASSERT_FALSE(QFile::exists(database));
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.waitForWindow(QStringLiteral("QMessageBox"))) << program.output();
    ASSERT_TRUE(program.endWith(SIGTERM)) << program.output();
    testsupport::setupEngine();
    const schema::DatabaseProbe probe = schema::probeDatabase(database, QStringLiteral("SYSDBA"), QString());
    EXPECT_EQ(probe.version, kad::RequiredDbVersion);
    EXPECT_EQ(probe.films, 0);

    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.waitForWindow(QStringLiteral("TMainForm"))) << program.output();
    ASSERT_TRUE(program.endWith(SIGTERM)) << program.output();
    EXPECT_TRUE(program.endedCleanly()) << program.exitCode() << program.output();
    EXPECT_FALSE(QString::fromStdString(program.output()).contains(QStringLiteral("shown: QMessageBox:")))
        << program.output();
    EXPECT_EQ(storedDatabase(), QFileInfo(database).fileName());
}

} // namespace
