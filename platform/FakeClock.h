#pragma once

#include "platform/Clock.h"

#include <vector>

namespace platform {

// The clock of the tests: pauses return at once and are recorded; today is whatever the test says.
class FakeClock : public Clock {
public:
    explicit FakeClock(QDate today = QDate::currentDate());

    void pause(int ms) override;
    QDate today() override;

    std::vector<int> pauses() const { return pauses_; }
    void setToday(QDate today) { today_ = today; }
    void clear() { pauses_.clear(); }

private:
    QDate today_;
    std::vector<int> pauses_;
};

} // namespace platform
