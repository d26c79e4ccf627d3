// SIGTERM and SIGINT while the SQL editor runs a statement that never ends: the statement is stopped and the
// program ends as on any other signal. The program runs as a child process: this test program again, with the
// editor started the way the program starts it and the signals wired as its main() wires them.
#include "app/admin/SqlEditor.h"
#include "app/core/DataKadr.h"
#include "app/core/MainForm.h"
#include "common/fb/EngineSignals.h"
#include "platform/TerminationSignals.h"
#include "tests/records/RecordWindowsFixture.h"
#include "tests/support/SignalChild.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <memory>

namespace {

const char* const ChildVariable = "KADRELIO_SQL_EDITOR_SIGNAL_CHILD";
const QString Endless = QStringLiteral("execute block as declare i integer = 0; begin while (1 = 1) do i = i + 1; end");
const QByteArray ReadyLine = "statement running";
const QByteArray EndLine = "program ended";
constexpr int GuardMs = 120000;

// The program's side: started only as the child of the test below.
class SqlEditorSignalChild : public testsupport::RecordWindowsFixture {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty(ChildVariable))
            GTEST_SKIP() << "run by SqlEditorSignalTest as its child";
        signals_ = testsupport::takeSignalsAsTheProgramDoes();
        RecordWindowsFixture::SetUp();
    }
    void seed() override {}
    bool runningInEngine()
    {
        return sql("select count(*) from MON$STATEMENTS where MON$STATE = 1"
                   " and MON$ATTACHMENT_ID <> current_connection")
                   .toInt() > 0;
    }
    std::unique_ptr<platform::TerminationSignals> signals_;
};

TEST_F(SqlEditorSignalChild, RunsUntilASignalEndsIt)
{
    ASSERT_TRUE(signals_->installed());
    TUIBSQLEditForm* editor = TUIBSQLEditForm::EditeurSQL1Click(*mainForm);
    activate(editor);
    editor->setText(Endless);
    editor->RunBtClick();
    // The deadline only ends a wait for a statement that never starts; the check is that it runs.
    const QDeadlineTimer guard(GuardMs);
    while (!runningInEngine() && editor->isRunning() && !guard.hasExpired()) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    ASSERT_TRUE(editor->isRunning());
    ASSERT_TRUE(runningInEngine());
    QObject::connect(signals_.get(), &platform::TerminationSignals::received, mainForm.get(), &TMainForm::EndOnSignal);
    signals_->listen();
    std::printf("%s\n", ReadyLine.constData());
    std::fflush(stdout);
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(mainForm->findChildByTag(TUIBSQLEditForm::EditorTag));
    EXPECT_FALSE(dataKadr->Database.isConnected());
    EXPECT_EQ(sql("select count(*) from MON$ATTACHMENTS where MON$ATTACHMENT_ID <> current_connection"
                  " and MON$SYSTEM_FLAG = 0")
                  .toInt(),
              0);
    std::printf("%s\n", EndLine.constData());
    std::fflush(stdout);
}

TEST(SqlEditorSignalTest, TermAndIntStopTheStatementAndEndTheProgram)
{
    for (const int number : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(number);
        const testsupport::ChildEnd end = testsupport::signalChild(
            "SqlEditorSignalChild.RunsUntilASignalEndsIt", ChildVariable, QStringLiteral("1"), ReadyLine, number);
        ASSERT_TRUE(end.ready) << end.output.toStdString();
        ASSERT_TRUE(end.ended) << end.output.toStdString();
        EXPECT_EQ(end.status, QProcess::NormalExit) << end.output.toStdString();
        EXPECT_EQ(end.code, 0) << end.output.toStdString();
        EXPECT_TRUE(end.output.contains(EndLine)) << end.output.toStdString();
    }
}

} // namespace
