// The debug-zone service: query and set the debug zones of a process or module.
// Implemented by: emulator/services.
#pragma once

#include "ceapi/types.h"

#include <cstdint>

namespace ceapi {

inline constexpr uint32_t kZoneQuery = 0xFFFFFFFF;

// The zone descriptor of a module (1092 bytes).
struct DebugZoneInfo {
    char16_t moduleName[32];
    char16_t zoneNames[16][32];
    uint32_t zoneMask;
};
static_assert(sizeof(DebugZoneInfo) == 1092);

} // namespace ceapi

// Names either a process (process id, module 0) or a module (process 0, module
// handle). With zoneMask kZoneQuery the descriptor is filled and nothing
// changes; any other mask becomes the target's zone mask (the descriptor may
// be null then). Nonzero on success; 0 with error 87 when the target has no
// debug zones or is unknown.
CEAPI int SetDbgZone(uint32_t process, ceapi::Handle module, ceapi::Address moduleAddress,
                     uint32_t zoneMask, ceapi::DebugZoneInfo* info);
