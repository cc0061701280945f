// kinglet drivers: the Drivers Information dialog's lists as text, and
// loading or unloading a driver.
#pragma once

#include "device_commands.h"

namespace kinglet::cli {

int DriversCommand(const CommandContext& context);

} // namespace kinglet::cli
