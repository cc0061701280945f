// The kinglet commands of the device tools: system information, physical
// pages of a memory region and the Quillon board's variables.
#pragma once

#include "device_commands.h"

#include <span>

namespace kinglet::cli {

std::span<const DeviceCommand> ToolCommands();

} // namespace kinglet::cli
