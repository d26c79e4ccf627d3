// Work off the UI thread, waited for in an event loop: "Annuler" stops an engine request that would never end, and
// SIGTERM reaches the program while it waits.
#include "app/core/OffUiThread.h"
#include "common/fb/Attachment.h"
#include "common/fb/Error.h"
#include "common/fb/Statement.h"
#include "common/fb/Transaction.h"
#include "platform/TerminationSignals.h"
#include "tests/support/ProgramTest.h"
#include "tests/support/TestDatabase.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>

namespace {

const QString EndlessBlock = QStringLiteral("EXECUTE BLOCK AS DECLARE VARIABLE I INTEGER = 0; "
                                            "BEGIN WHILE (1 = 1) DO I = 1 - I; END");

// Each test gets its own test database. SetUp also makes a widget application before the test body
// runs, because the cancel test looks for the progress box among the top-level widgets. The engine
// is set up there too.
class OffUiThreadTest : public ::testing::Test {
protected:
    testsupport::TestDatabase database;

    void SetUp() override
    {
        testsupport::widgetApplication();
        testsupport::setupEngine();
    }
};

TEST_F(OffUiThreadTest, AnnulerStopsARequestThatNeverEnds)
{
    fb::Attachment db({database.path(), QStringLiteral("SYSDBA"), QString(), QString()});
    db.connect();
    QString label;
    QString button;
    // The box comes once the work has lasted: its button cancels.
    QTimer clicker;
    // The box is found by polling every 50 ms, because it only shows once the work has lasted a
    // while. The label check makes the first visible progress dialog get clicked once and never
    // again.
    QObject::connect(&clicker, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QProgressDialog*>(w);
            if (!box || !box->isVisible() || !label.isEmpty())
                continue;
            label = box->labelText();
            const QList<QAbstractButton*> buttons = box->findChildren<QAbstractButton*>();
            // The single button is the box's only way out. Its text is read before the click and
            // checked against "Annuler" after the wait.
            ASSERT_EQ(buttons.size(), 1);
            button = buttons.front()->text();
            buttons.front()->click();
        }
    });
    clicker.start(50);
    bool cancelled = false;
    // The cancel callback calls db.cancel() from the waiting side. This makes the execute()
    // running off the UI thread throw fb::Error, which the test expects waitOffUiThread to raise
    // again on this thread.
    EXPECT_THROW(waitOffUiThread(
                     QStringLiteral("Lecture sans fin"),
                     [&] {
                         fb::Transaction tr(db);
                         fb::Statement st(db, tr);
                         st.setSql(EndlessBlock);
                         st.execute();
                     },
                     [&] {
                         cancelled = true;
                         db.cancel();
                     }),
                 fb::Error);
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(label, QStringLiteral("Lecture sans fin"));
    EXPECT_EQ(button, QStringLiteral("Annuler"));
    // The connection goes on.
    fb::Transaction tr(db);
    fb::Statement st(db, tr);
    st.setSql(QStringLiteral("select count(*) from RDB$DATABASE"));
    EXPECT_EQ(st.open().value(0, 0).toInt(), 1);
}

TEST_F(OffUiThreadTest, SignalsReachTheProgramWhileItWaits)
{
    platform::TerminationSignals termination;
    ASSERT_TRUE(termination.installed());
    termination.listen();
    std::atomic<bool> release{false};
    std::vector<int> received;
    QObject::connect(&termination, &platform::TerminationSignals::received, [&](int number) {
        received.push_back(number);
        release = true;
    });
    // 20 ms after the event loop starts, the process raises SIGTERM at itself. The received
    // handler records the number and sets release, which ends the work's polling loop.
    QTimer::singleShot(20, [] { std::raise(SIGTERM); });
    const bool cancelled = waitOffUiThread(
        QStringLiteral("Attente"),
        [&] {
            // Failure guard only: the signal ends the wait long before.
            const QDeadlineTimer guard(30000);
            while (!release && !guard.hasExpired())
                QThread::msleep(5);
        },
        [&] { release = true; });
    // The wait must end because the work returned, not through the cancel callback, so it reports
    // false. SIGTERM must have been received exactly once.
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(received, std::vector<int>{SIGTERM});
}

} // namespace
