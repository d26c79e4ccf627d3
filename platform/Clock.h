#pragma once

#include "platform/ScopedInstance.h"

#include <QDate>

namespace platform {

// Time as the program sees it: pauses and today's date, so tests need not wait.
class Clock {
public:
    virtual ~Clock() = default;
    // Waits `ms` milliseconds while windows keep painting (user input is held back).
    virtual void pause(int ms) = 0;
    virtual QDate today() = 0;
};

Clock& clock();
void setClock(Clock* clock); // nullptr restores the real one

using ScopedClock = ScopedInstance<Clock, &clock, &setClock>;

} // namespace platform
