#pragma once

#include "platform/ScopedInstance.h"

#include <QString>

namespace platform {

// Asks the system to end the session and switch the computer off, letting applications save (never forcing them).
class PowerOff {
public:
    virtual ~PowerOff() = default;
    // False, with the reason in `error`, when no one accepted to power off.
    virtual bool powerOff(QString* error) = 0;
};

PowerOff& powerOff();
void setPowerOff(PowerOff* powerOff); // nullptr restores the desktop one

using ScopedPowerOff = ScopedInstance<PowerOff, &powerOff, &setPowerOff>;

} // namespace platform
