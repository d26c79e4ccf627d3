#pragma once

#include <QPointer>

class TMainForm;

namespace platform {
class TerminationSignals;
}

// SIGTERM and SIGINT end the program at any moment: through the main window once it exists (pending work rolled
// back, settings stored, database detached), and within a bound whatever the UI thread is doing. When the UI
// thread does not take the signal soon (held in an engine call), the engine's requests are stopped from the
// signals' own thread, so that it comes back to its event loop; should the program still run past the bound, the
// process ends there, its transactions rolled back by the engine. Call once, before `termination.listen()`.
void endProgramOnSignals(platform::TerminationSignals& termination, const QPointer<TMainForm>& mainForm);

namespace signalend {
// The last of an end on a signal before the process goes: the engine stopped within `engineMs` (what is still
// attached rolled back and detached), then what commands under way were building (a backup, a restored base)
// removed with the work it was part of.
void dropWorkUnderWay(unsigned int engineMs);

// After a signal: when the engine is stopped for a UI thread that does not answer, and when the process ends.
inline constexpr int UnblockAfterMs = 250;
inline constexpr unsigned int UnblockEngineMs = 700;
inline constexpr int EndAfterMs = 1400;
inline constexpr unsigned int LastEngineMs = 300;
} // namespace signalend
