#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <functional>

namespace testsupport {

// Runs the event loop until `done` says so, or `guardMs` has passed (a guard against a hang, not a time a test
// checks); returns done's last answer.
inline bool pumpUntil(const std::function<bool()>& done, int guardMs = 60000)
{
    const QDeadlineTimer guard(guardMs);
    while (!done() && !guard.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

} // namespace testsupport
