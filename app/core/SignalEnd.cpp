/*
 * Ties SIGTERM and SIGINT to the program's end on two paths. Timed steps on the signals' thread
 * stop the engine and later end the process. A handler on the UI thread ends through the main
 * window. g_engineStopped lets the engine be stopped once, whichever timed step comes first.
 */
#include "app/core/SignalEnd.h"

#include "app/core/MainForm.h"
#include "common/fb/EngineSignals.h"
#include "common/text/FileOps.h"
#include "platform/Application.h"
#include "platform/TerminationSignals.h"

#include <QCoreApplication>

#include <atomic>

namespace {

std::atomic<bool> g_engineStopped{false};

void stopEngineOnce(unsigned int timeoutMs)
{
    // exchange returns the old flag, so only the first caller shuts the engine down.
    if (!g_engineStopped.exchange(true))
        fb::shutdownEngine(timeoutMs);
}

} // namespace

void signalend::dropWorkUnderWay(unsigned int engineMs)
{
    fb::shutdownEngine(engineMs);
    files::BuildFolder::removeEveryLiveOne();
}

void endProgramOnSignals(platform::TerminationSignals& termination, const QPointer<TMainForm>& mainForm)
{
    termination.boundTheEnd(
        signalend::UnblockAfterMs, [] { stopEngineOnce(signalend::UnblockEngineMs); }, signalend::EndAfterMs,
        [] {
            stopEngineOnce(signalend::LastEngineMs);
            files::BuildFolder::removeEveryLiveOne();
        });
    QObject::connect(&termination, &platform::TerminationSignals::received, QCoreApplication::instance(), [&mainForm] {
        // Before the main window exists there is nothing to keep.
        if (!mainForm) {
            // Without a main window there is nothing to save: the engine is stopped and partial
            // builds are removed before ending at once.
            signalend::dropWorkUnderWay(signalend::UnblockEngineMs);
            platform::TerminationSignals::endAtOnce(0);
        }
        if (platform::Application::atMainLoop())
            mainForm->EndOnSignal();
        else
            mainForm->EndOnSignalAtOnce();
    });
}
