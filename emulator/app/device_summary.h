#pragma once
// The readable summary that --dump prints: device time; processes with slot,
// id, threads (with their times) and modules, heap blocks in use; memory map
// totals; handle counts by type; the top-level windows when they are given.

#include "kinglet/emulator/profiles/device.h"
#include "kinglet/emulator/services/windows/window_manager.h"

#include <ostream>

namespace kinglet::emulator {

void printDeviceSummary(Device& device, std::ostream& out, const WindowManager* windows = nullptr);

} // namespace kinglet::emulator
