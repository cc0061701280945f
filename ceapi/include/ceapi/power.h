// Power states of the device.
// Implemented by: emulator/services (power).
#pragma once

#include "ceapi/types.h"

#include <cstdint>

namespace ceapi {
inline constexpr uint32_t kPowerStateOn = 0x00010000;
inline constexpr uint32_t kPowerStateOff = 0x00020000;
inline constexpr uint32_t kPowerStateCritical = 0x00040000;
inline constexpr uint32_t kPowerStateBoot = 0x00080000;
inline constexpr uint32_t kPowerStateIdle = 0x00100000;
inline constexpr uint32_t kPowerStateSuspend = 0x00200000;
inline constexpr uint32_t kPowerStateReset = 0x00800000;

// The shape of coredll's export "SetSystemPowerState".
using SetSystemPowerStateRoutine = uint32_t (*)(const char16_t* stateName, uint32_t state,
                                                uint32_t options);
} // namespace ceapi

// Enters the named state (stateName) or the state given by flags. Returns an
// error code: 0 success, 87 neither given or unknown.
CEAPI uint32_t SetSystemPowerState(const char16_t* stateName, uint32_t state, uint32_t options);
// The current state's name (bufferLength units) and flags. 0 on success.
CEAPI uint32_t GetSystemPowerState(char16_t* buffer, uint32_t bufferLength, uint32_t* flags);
