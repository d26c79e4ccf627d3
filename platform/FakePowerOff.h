#pragma once

#include "platform/PowerOff.h"

namespace platform {

// The power-off of the tests: counts the requests and answers a set result.
class FakePowerOff : public PowerOff {
public:
    bool powerOff(QString* error) override
    {
        ++requests_;
        if (!result_ && error)
            *error = QStringLiteral("refusé");
        return result_;
    }
    int requests() const { return requests_; }
    void setResult(bool result) { result_ = result; }

private:
    int requests_ = 0;
    bool result_ = true;
};

} // namespace platform
