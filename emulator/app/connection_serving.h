#pragma once
// Serving the booted device to desktops through the Platform Manager's
// connection service, until the emulator is told to stop.

#include "emulator_options.h"
#include "kinglet/emulator/profiles/device.h"

namespace kinglet::emulator {

// Listens at options.listen with the token of options.tokenFile, prints
// "kinglet-emulator: listening on ADDR:PORT" and serves until SIGINT or
// SIGTERM, or until options.idleExitSeconds pass without a connection.
// Returns the program's exit code.
// Device programs come from the device's object store; CETLSTUB.DLL from
// programFolder/device. The profile's activity runs on `clock`, the device's,
// when the options want it, from options.deviceTimeMs on.
int serveConnections(Device& device, const EmulatorOptions& options,
                     const std::filesystem::path& programFolder, ScaledTimeSource& clock);

} // namespace kinglet::emulator
