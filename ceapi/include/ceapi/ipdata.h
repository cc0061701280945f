// The device's network configuration as the IP helper library reports it.
// Implemented by: emulator/services (from the profile's network data).
//
// "iphlpapi.dll" is a device library over this call; device programs use the
// library's exports (iphelper.h), not this call.
#pragma once

#include "ceapi/types.h"

#include <cstdint>

namespace ceapi {
inline constexpr uint32_t kNetworkAdaptersInfo = 1;      // 640-byte adapter records, chained
inline constexpr uint32_t kNetworkParameters = 2;        // the 584-byte parameters block
inline constexpr uint32_t kNetworkAdaptersAddresses = 3; // adapter address records, chained
} // namespace ceapi

// Fills buffer (*size bytes) with the kind of data asked for: 0 on success,
// 111 with the size needed in *size when the buffer is missing or too small,
// 232 when there is nothing to report, 87 for an unknown kind.
CEAPI uint32_t CeQueryNetworkData(uint32_t kind, void* buffer, uint32_t* size);
