// kinglet stack TID [--symbols PATH]: a thread's call stack, each frame
// resolved on this PC as the call stack window shows it.
#pragma once

#include "device_commands.h"

namespace kinglet::cli {

int SymbolizedStack(const CommandContext& context);

} // namespace kinglet::cli
