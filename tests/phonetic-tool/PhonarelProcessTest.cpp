// Phonarel, started as a process over its own program folder.
#include "common/fb/Attachment.h"
#include "common/fb/Error.h"
#include "phonetic-tool/Form1.h"
#include "phonetic-tool/PhonarelDatabase.h"
#include "tests/support/ProgramProcess.h"
#include "tests/support/TestDatabase.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// File name of the database that a program looks for in its own folder; the tests either put a
// copy of the template there or rely on its absence.
const QString DefaultDatabase = QStringLiteral("KADREX21.FDB");

// Each test gets its own Phonarel process handle, and SetUp stops the test at once if that program
// cannot be started.
class PhonarelProcessTest : public ::testing::Test {
protected:
    testsupport::ProgramProcess program{QStringLiteral("Phonarel")};

    void SetUp() override { ASSERT_TRUE(program.ready()); }
    QString database() const { return program.folder(DefaultDatabase); }
    // Opens its own connection to the program folder's database and asks the system table whether
    // TEMP1 exists. A batch that ends, however it ends, must have dropped it.
    bool hasWorkTable() const
    {
        return testsupport::runSql(
                   database(), QStringLiteral("select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = 'TEMP1'"))
                   .toInt() > 0;
    }
};

TEST_F(PhonarelProcessTest, TermAndIntEndItWhileItsFileDialogWaits)
{
    // No database beside the program: it asks for one.
    for (const int number : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(number);
        // Each signal gets a fresh start of the same program, and the trace names the signal
        // number when an assertion fails.
        ASSERT_TRUE(program.start());
        // Waiting for the dialog makes the signal arrive while the program sits in its file
        // dialog, not while it is still starting.
        ASSERT_TRUE(program.waitForWindow(QStringLiteral("QFileDialog"))) << program.output();
        ASSERT_TRUE(program.endWith(number)) << program.output();
        EXPECT_TRUE(program.endedCleanly()) << program.exitCode() << program.output();
        // It went no further: no window of its own, no batch.
        EXPECT_EQ(program.output().find("shown: TForm1:"), std::string::npos) << program.output();
    }
}

TEST_F(PhonarelProcessTest, TermAndIntEndItUnderAFailureBoxAndLeaveNoWorkTable)
{
    for (const int number : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(number);
        // QFile::copy does not overwrite an existing file, so the previous round's copy has to be
        // removed first.
        QFile::remove(database());
        ASSERT_TRUE(QFile::copy(testsupport::templateDatabase(), database()));
        // The other titles cannot be read: the batch shows the engine's message.
        testsupport::runSql(database(), QStringLiteral("drop trigger TR_FILM_BD"));
        testsupport::runSql(database(), QStringLiteral("drop table AUTRE_TITRE"));
        ASSERT_TRUE(program.start());
        // The box is the batch's report that it could not read the other titles, and the signal
        // arrives while that box is open.
        ASSERT_TRUE(program.waitForWindow(QStringLiteral("QMessageBox"))) << program.output();
        ASSERT_TRUE(program.endWith(number)) << program.output();
        EXPECT_TRUE(program.endedCleanly()) << program.exitCode() << program.output();
        EXPECT_FALSE(hasWorkTable());
    }
}

// The main program holds its database through its embedded engine: Phonarel, started on it, tells why it cannot
// open it, with the engine's reason, before it asks for another.
TEST_F(PhonarelProcessTest, ADatabaseTheMainProgramHoldsIsToldOnceWithTheEngineReason)
{
    // The main program, started on its own copy of the template, holds that file until it is
    // ended.
    testsupport::ProgramProcess kadrex{QStringLiteral("Kadrex21")};
    ASSERT_TRUE(kadrex.ready());
    const QString held = kadrex.folder(DefaultDatabase);
    ASSERT_TRUE(QFile::copy(testsupport::templateDatabase(), held));
    ASSERT_TRUE(kadrex.start());
    ASSERT_TRUE(kadrex.waitForWindow(QStringLiteral("TMainForm"))) << kadrex.output();

    // The engine's own answer to a second program.
    QString refusal;
    try {
        // This test process makes its own admin attempt while the main program runs, which
        // captures the engine's refusal text that Phonarel's message must repeat.
        fb::Attachment db(phonarel::adminConnection(held));
        db.connect();
    } catch (const fb::Error& e) {
        refusal = e.message();
    }
    ASSERT_FALSE(refusal.isEmpty());
    const QString told = TForm1::connectionFailureText(held, refusal);
    // The message starts with the path and carries the trimmed refusal. The "in use by another
    // program" wording is checked here because the refusal is the lock case.
    EXPECT_TRUE(told.startsWith(QStringLiteral("Impossible d'ouvrir la base ") + held)) << told.toStdString();
    EXPECT_TRUE(told.contains(refusal.trimmed())) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("utilisée par un autre programme"))) << told.toStdString();

    // Phonarel shows that box before it asks for another database.
    ASSERT_TRUE(program.start({held}));
    ASSERT_TRUE(program.waitForWindow(QStringLiteral("QMessageBox"))) << program.output();
    EXPECT_EQ(program.output().find("shown: QFileDialog:"), std::string::npos) << program.output();
    ASSERT_TRUE(program.endWith(SIGTERM)) << program.output();
    // Both programs are ended so that the copied database is released.
    ASSERT_TRUE(kadrex.endWith(SIGTERM)) << kadrex.output();
}

// The told flag means a non-empty text, that is, a box is shown. For an absent file the text is
// empty and the program only asks for another. inUse is true only for the lock message, and a
// server path still gets a text.
TEST(PhonarelConnection, WhatIsToldOfAFailedConnection)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString there = dir.filePath(DefaultDatabase);
    ASSERT_TRUE(QFile::copy(testsupport::templateDatabase(), there));
    const QString locked = QStringLiteral("I/O error during \"lock\" operation for file \"x\"\n"
                                          "-Database already opened with engine instance, incompatible with current");
    const struct {
        const char* name;
        QString database;
        QString failure;
        bool told;
        bool inUse;
    } cases[] = {
        {"held by another program", there, locked, true, true},
        {"another reason", there, QStringLiteral("file is not a valid database"), true, false},
        {"not there: only asked for", dir.filePath(QStringLiteral("absent.fdb")), QStringLiteral("No such file"), false,
         false},
        {"on a server", QStringLiteral("serveur:/data/KADREX21.FDB"),
         QStringLiteral("Unable to complete network request"), true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString told = TForm1::connectionFailureText(c.database, c.failure);
        EXPECT_EQ(!told.isEmpty(), c.told) << told.toStdString();
        EXPECT_EQ(told.contains(QStringLiteral("utilisée par un autre programme")), c.inUse);
    }
}

} // namespace
