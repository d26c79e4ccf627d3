/*
 * Records each pause instead of waiting and answers the date it was given.
 */
#include "platform/FakeClock.h"

namespace platform {

FakeClock::FakeClock(QDate today) : today_(today) {}

void FakeClock::pause(int ms)
{
    pauses_.push_back(ms);
}

QDate FakeClock::today()
{
    return today_;
}

} // namespace platform
