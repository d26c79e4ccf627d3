#pragma once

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

// Installs a clock for a scope and puts the previous one back.
class ScopedClock {
public:
    // nullptr installs the real one.
    explicit ScopedClock(Clock* clock) : previous_(&platform::clock()) { setClock(clock); }
    explicit ScopedClock(Clock& clock) : ScopedClock(&clock) {}
    ~ScopedClock() { setClock(previous_); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    Clock* previous_;
};

} // namespace platform
