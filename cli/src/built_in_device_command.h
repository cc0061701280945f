// kinglet device status|stop|reset [NAME]: the user's shared built-in
// emulator devices, seen and handled without connecting to them.
#pragma once

#include "arguments.h"
#include "kinglet/platman/platform_manager.h"

#include <ostream>

namespace kinglet::cli {

inline constexpr char kDeviceControlUsage[] = "status|stop|reset [NAME]";
inline constexpr char kDeviceControlSummary[] =
    "whether the built-in device runs; stop it; or stop it and return it to its profile's state";

// NAME, else --device, else the store's first device. Returns the exit status.
int RunDeviceControl(const Arguments& arguments, const platman::PlatformManagerSetup& setup,
                     std::ostream& out, std::ostream& err);

} // namespace kinglet::cli
