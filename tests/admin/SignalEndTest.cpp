// SIGTERM and SIGINT while the UI thread is held away from its event loop: in an engine request that does not end
// (a purge held by a trigger that never ends), or in work of its own. The program ends all the same, its pending work
// rolled back. The program runs as a child process: this test program again, its signals wired as main() wires them.
#include "app/core/SignalEnd.h"
#include "app/admin/AdminCommands.h"
#include "common/fb/EngineSignals.h"
#include "platform/TerminationSignals.h"
#include "tests/support/SeededProgramTest.h"
#include "tests/support/SignalChild.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

const char* const ChildVariable = "KADRELIO_SIGNAL_END_CHILD";
const QByteArray ReadyLine = "held now";
const QByteArray DatabaseLine = "database: ";

void tellReady()
{
    std::printf("%s\n", ReadyLine.constData());
    std::fflush(stdout);
}

// The restore's last question left unanswered, as a box the user does not answer: the UI thread waits in its loop.
class UnansweredLastQuestion : public platform::ScriptedPrompter {
public:
    bool confirmDeletion(const QString& title, const QString& text) override
    {
        if (!text.contains(QStringLiteral("Remplacer la base actuelle")))
            return ScriptedPrompter::confirmDeletion(title, text);
        tellReady();
        QEventLoop().exec();
        return false;
    }
};

// The program's side: started only as the child of the tests below.
class SignalEndChild : public testsupport::SeededProgramTest {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty(ChildVariable))
            GTEST_SKIP() << "run by SignalEndTest as its child";
        signals_ = testsupport::takeSignalsAsTheProgramDoes();
        SeededProgramTest::SetUp();
        commands = registerAdminCommands(*mainForm);
        shell = mainForm.get();
        endProgramOnSignals(*signals_, shell);
        signals_->listen();
    }
    void seed() override
    {
        // The purge's first deletion takes the artist who is in no film; its second never ends.
        sql("insert into GENS (NUMGENS, ALIAS) values (1, 'Personne')");
        sql("insert into TAG (NUMTAG, LIBELLE) values (1, 'Inutile')");
        sql("create trigger KAD_ENDLESS_DELETE for TAG before delete as declare variable I integer = 0; "
            "begin while (1 = 1) do I = 1 - I; end");
    }
    // Where the database is.
    void tellDatabase()
    {
        std::printf("%s%s\n", DatabaseLine.constData(), qPrintable(defaultDatabase()));
        std::fflush(stdout);
    }
    // The UI thread held by `hold`, started from the event loop as a command is; `hold` is told to the parent as
    // it starts, unless it tells it itself.
    void holdFromTheEventLoop(std::function<void()> hold, bool tellsItself = false)
    {
        QTimer::singleShot(0, mainForm.get(), [this, hold, tellsItself] {
            tellDatabase();
            if (!tellsItself)
                tellReady();
            hold();
        });
        QApplication::exec();
        ADD_FAILURE() << "the program went on after the signal";
    }

    std::unique_ptr<platform::TerminationSignals> signals_;
    TAdminCommands* commands = nullptr;
    QPointer<TMainForm> shell;
};

TEST_F(SignalEndChild, HeldInAnEngineRequest)
{
    prompter.answerYes();
    holdFromTheEventLoop([this] { commands->EpurageBase1Click(); });
}

TEST_F(SignalEndChild, HeldInWorkOfItsOwn)
{
    // Written, not committed: the end must roll it back.
    fb::Statement insert(dataKadr->Database, dataKadr->TheTmpTransaction);
    insert.setSql(QStringLiteral("insert into TAG (NUMTAG, LIBELLE) values (2, 'Pas gardé')"));
    insert.execute();
    holdFromTheEventLoop([] {
        for (;;)
            QThread::msleep(20);
    });
}

TEST_F(SignalEndChild, AtTheLastQuestionOfARestore)
{
    const QString backup = folder.filePath(QStringLiteral("Sauvegardes/base"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(backup).path()));
    prompter.answerFile(backup);
    ASSERT_TRUE(commands->SaveBaseClick(true)) << prompter.texts().join('\n').toStdString();
    sql("insert into FILM (NUMFILM, TITRE) values (9, 'Après la sauvegarde')");
    UnansweredLastQuestion holding;
    holding.answerYes().answerFile(TAdminCommands::backupFileName(backup));
    const platform::ScopedPrompter guard(holding);
    holdFromTheEventLoop([this] { commands->RestorBaseClick(); }, true);
}

// The child's database, once it has ended; its folder goes with the object.
class ChildDatabase {
public:
    explicit ChildDatabase(const QByteArray& output)
    {
        const qsizetype at = output.indexOf(DatabaseLine);
        if (at >= 0) {
            const qsizetype from = at + DatabaseLine.size();
            m_path = QString::fromLocal8Bit(output.mid(from, output.indexOf('\n', from) - from));
        }
    }
    ~ChildDatabase()
    {
        // The child ended without unwinding: its temporary folder stayed.
        const QString dir = QFileInfo(m_path).absolutePath();
        if (!m_path.isEmpty() && dir.startsWith(QDir::tempPath() + QLatin1Char('/')))
            QDir(dir).removeRecursively();
    }
    ChildDatabase(const ChildDatabase&) = delete;
    ChildDatabase& operator=(const ChildDatabase&) = delete;
    const QString& path() const { return m_path; }
    int count(const char* select) const { return testsupport::runSql(m_path, QString::fromUtf8(select)).toInt(); }

private:
    QString m_path;
};

// The child test `child` ended by SIGTERM, then by SIGINT: each time it ended by itself with code 0, and `check`
// looks at the database it left.
void endEachWay(const char* child, const std::function<void(const ChildDatabase&)>& check)
{
    testsupport::setupEngine();
    for (const int number : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(number);
        const testsupport::ChildEnd end =
            testsupport::signalChild(child, ChildVariable, QStringLiteral("1"), ReadyLine, number);
        const ChildDatabase database(end.output);
        ASSERT_TRUE(end.ready) << end.output.toStdString();
        ASSERT_TRUE(end.ended) << end.output.toStdString();
        EXPECT_EQ(end.status, QProcess::NormalExit) << end.output.toStdString();
        EXPECT_EQ(end.code, 0) << end.output.toStdString();
        EXPECT_FALSE(end.output.contains("the program went on")) << end.output.toStdString();
        ASSERT_FALSE(database.path().isEmpty());
        check(database);
    }
}

TEST(SignalEndTest, AnEngineRequestThatNeverEndsIsStoppedAndItsWorkRolledBack)
{
    endEachWay("SignalEndChild.HeldInAnEngineRequest", [](const ChildDatabase& database) {
        // The purge's deletions went together: none of them stayed.
        EXPECT_EQ(database.count("select count(*) from GENS where NUMGENS = 1"), 1);
        EXPECT_EQ(database.count("select count(*) from TAG"), 1);
    });
}

TEST(SignalEndTest, AProgramHeldOutsideTheEngineEndsAllTheSameAndItsWorkIsRolledBack)
{
    endEachWay("SignalEndChild.HeldInWorkOfItsOwn", [](const ChildDatabase& database) {
        EXPECT_EQ(database.count("select count(*) from TAG"), 1);
        EXPECT_EQ(database.count("select count(*) from TAG where NUMTAG = 2"), 0);
    });
}

// The restored base waiting for the last yes was the restore's own work: it goes with the program, and the
// collection stays as it was.
TEST(SignalEndTest, ASignalAtTheLastQuestionOfARestoreLeavesNothingOfIt)
{
    endEachWay("SignalEndChild.AtTheLastQuestionOfARestore", [](const ChildDatabase& database) {
        const QDir beside = QFileInfo(database.path()).absoluteDir();
        EXPECT_EQ(beside.entryList({QStringLiteral(".kadrelio-*"), QStringLiteral("ZunyclZBEADZ52.WFZ")},
                                   QDir::AllEntries | QDir::Hidden),
                  QStringList());
        EXPECT_EQ(database.count("select count(*) from FILM where NUMFILM = 9"), 1);
    });
}

} // namespace
