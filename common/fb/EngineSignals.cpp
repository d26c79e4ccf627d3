#include "common/fb/EngineSignals.h"

#include <ibase.h>

namespace fb {

namespace {

int confirmShutdown(const int reason, const int /*mask*/, void* /*arg*/)
{
    // Non-zero cancels the shutdown.
    return reason == fb_shutrsn_signal ? 1 : 0;
}

} // namespace

bool refuseEngineShutdownOnSignals()
{
    ISC_STATUS_ARRAY status{};
    fb_shutdown_callback(status, confirmShutdown, fb_shut_confirmation, nullptr);
    return status[0] != 1 || status[1] == 0;
}

void shutdownEngine(unsigned int timeoutMs)
{
    // Bounded: a statement that does not give way must not keep the program alive.
    fb_shutdown(timeoutMs, fb_shutrsn_app_stopped);
}

} // namespace fb
