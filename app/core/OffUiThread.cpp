/*
 * Runs a job on a QThread of its own while the UI thread waits in a nested event loop that holds
 * back user input. If the job outlasts QuietMs, an application-modal box appears whose button
 * calls the caller's cancel hook once. An exception from the job is carried across and thrown
 * again after the thread is joined. probeDatabaseWaiting uses this to attach to and probe a
 * database, reporting any run that was cancelled with ProbeCancelledText.
 */
#include "app/core/OffUiThread.h"

#include "app/core/SharedValues.h"
#include "common/fb/Attachment.h"
#include "common/fb/Error.h"

#include <QApplication>
#include <QEventLoop>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <exception>
#include <memory>

namespace {

// Work this short ends before any box shows.
constexpr int QuietMs = 600;

} // namespace

bool waitOffUiThread(const QString& label, const std::function<void()>& work, const std::function<void()>& cancel)
{
    // Written only by the worker and read only after thread->wait() has joined it.
    std::exception_ptr failure;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    }));
    QEventLoop loop;
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    bool cancelled = false;
    QTimer quiet;
    quiet.setSingleShot(true);
    QObject::connect(&quiet, &QTimer::timeout, &loop, &QEventLoop::quit);
    quiet.start(QuietMs);
    // Returns on whichever comes first: the thread's finished signal or the quiet timeout.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (thread->isRunning()) {
        // Modal: the rest of the program takes no input while the work runs.
        QProgressDialog box(label, QStringLiteral("Annuler"), 0, 0, QApplication::activeWindow());
        box.setWindowTitle(QStringLiteral("Kadrelio"));
        box.setWindowModality(Qt::ApplicationModal);
        box.setMinimumDuration(0);
        box.setAutoClose(false);
        box.setAutoReset(false);
        QObject::connect(&box, &QProgressDialog::canceled, &loop, [&] {
            // Pressing the button again must not call cancel() a second time.
            if (cancelled)
                return;
            cancelled = true;
            box.setLabelText(QString::fromUtf8("Annulation en cours..."));
            cancel();
        });
        box.show();
        // The thread may have finished while the box was being built, and its earlier quit does
        // not end a later exec(), so exec() would wait forever.
        if (thread->isRunning())
            loop.exec();
    }
    thread->wait();
    if (failure)
        std::rethrow_exception(failure);
    // True after a cancel, even if the work then ended normally.
    return cancelled;
}

schema::DatabaseProbe probeDatabaseWaiting(const QString& database, const QString& shownAs)
{
    fb::Attachment probe(schema::untrustedConnection(database, kad::AdminUserName, kad::AdminPassword()));
    schema::DatabaseProbe found;
    std::atomic<bool> stop{false};
    try {
        waitOffUiThread(
            QString::fromUtf8("Lecture de la base ") + (shownAs.isEmpty() ? database : shownAs) + QStringLiteral("..."),
            [&] {
                // A cancel that comes during the attach has no request to stop yet: it is seen here.
                probe.connect();
                if (stop)
                    throw fb::Error(ProbeCancelledText);
                found = schema::probeDatabase(probe);
            },
            [&] {
                stop = true;
                probe.cancel();
            });
    } catch (const fb::Error&) {
        // After a cancel, the interrupted request's error is dropped and replaced below.
        if (!stop)
            throw;
    }
    // A cancel sets the flag; whatever the work then did, the reading was cancelled.
    if (stop)
        throw fb::Error(ProbeCancelledText);
    return found;
}
