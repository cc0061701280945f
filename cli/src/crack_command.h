// kinglet crack ADDR [--symbols PATH]: the device module that holds an
// address, its image found along PATH, and the function, line and source
// text the address resolves to, as the Crack Address dialog finds them.
// kinglet module-at ADDR: the module that holds an address, and the address
// split into a 64 KB base and an offset as the Find Module dialog does.
#pragma once

#include "device_commands.h"

namespace kinglet::cli {

int CrackAddress(const CommandContext& context);
int ModuleAt(const CommandContext& context);

} // namespace kinglet::cli
