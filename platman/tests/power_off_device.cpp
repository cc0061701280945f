// platmanoff.exe: switches the device off, as a user's power command would;
// the end-to-end tests check that the device is then unreachable.
#include "ceapi/entry.h"
#include "ceapi/power.h"

CE_PROGRAM_ENTRY(commandLine) {
    (void)commandLine;
    return static_cast<int>(SetSystemPowerState(nullptr, ceapi::kPowerStateOff, 0));
}
