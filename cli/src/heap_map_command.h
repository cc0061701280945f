// kinglet heap-map: the heap map's table of heaps and the picture's categories as text.
#pragma once

#include "device_commands.h"

namespace kinglet::cli {

int HeapMapCommand(const CommandContext& context);

} // namespace kinglet::cli
