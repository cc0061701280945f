#pragma once
// The readable summary that --dump prints: processes with slot, id, threads
// and modules; memory map totals; handle counts by type.

#include "kinglet/emulator/profiles/device.h"

#include <ostream>

namespace kinglet::emulator {

void printDeviceSummary(Device& device, std::ostream& out);

} // namespace kinglet::emulator
