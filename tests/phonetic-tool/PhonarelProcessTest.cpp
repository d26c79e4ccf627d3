// Phonarel, started as a process over its own program folder.
#include "tests/support/ProgramProcess.h"
#include "tests/support/TestDatabase.h"

#include <QFile>

#include <gtest/gtest.h>

#include <csignal>

namespace {

const QString DefaultDatabase = QStringLiteral("KADREX21.FDB");

class PhonarelProcessTest : public ::testing::Test {
protected:
    testsupport::ProgramProcess program{QStringLiteral("Phonarel")};

    void SetUp() override { ASSERT_TRUE(program.ready()); }
    QString database() const { return program.folder(DefaultDatabase); }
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
        ASSERT_TRUE(program.start());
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
        QFile::remove(database());
        ASSERT_TRUE(QFile::copy(testsupport::templateDatabase(), database()));
        // The other titles cannot be read: the batch shows the engine's message.
        testsupport::runSql(database(), QStringLiteral("drop trigger TR_FILM_BD"));
        testsupport::runSql(database(), QStringLiteral("drop table AUTRE_TITRE"));
        ASSERT_TRUE(program.start());
        ASSERT_TRUE(program.waitForWindow(QStringLiteral("QMessageBox"))) << program.output();
        ASSERT_TRUE(program.endWith(number)) << program.output();
        EXPECT_TRUE(program.endedCleanly()) << program.exitCode() << program.output();
        EXPECT_FALSE(hasWorkTable());
    }
}

} // namespace
