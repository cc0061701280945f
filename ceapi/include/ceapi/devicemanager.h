// The device manager: activating and deactivating drivers.
// Implemented by: emulator/services (device manager, "Drivers\Active").
#pragma once

#include "ceapi/types.h"

#include <cstdint>

// Loads the driver described by the registry key (under the local-machine root)
// and lists it under "Drivers\Active". regValues/count: further registry values
// (may be null/0); context is passed to the driver. Returns the device handle,
// 0 on failure (2 no such key, 87 incomplete key).
CEAPI ceapi::Handle ActivateDeviceEx(const char16_t* registryKey, const void* regValues,
                                     uint32_t count, void* context);
// Unloads an activated device. Nonzero on success; 6 for an unknown handle.
CEAPI int DeactivateDevice(ceapi::Handle device);
