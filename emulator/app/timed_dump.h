#pragma once
// --dump: the device's summary at the device time the options name, after
// living its activity that long (when the options want it).

#include "emulator_options.h"
#include "kinglet/emulator/kernel/time_source.h"
#include "kinglet/emulator/profiles/device.h"

#include <ostream>

namespace kinglet::emulator {

// `clock` is the device's; it is moved on to options.deviceTimeMs.
void DumpDevice(Device& device, ScaledTimeSource& clock, const EmulatorOptions& options,
                std::ostream& out);

} // namespace kinglet::emulator
