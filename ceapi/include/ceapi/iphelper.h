// The IP helper library "iphlpapi.dll": network adapters and parameters. Device
// code loads it by name and looks the entry points up by name.
// Implemented by: emulator/services (the iphlpapi.dll device library).
//
// Each call fills a caller's buffer of *size bytes; with a buffer that is too
// small (or null) it returns 111 and the size it needs in *size; 232 when
// there is nothing to report; 0 on success.
#pragma once

#include "ceapi/types.h"

#include <cstdint>

namespace ceapi {

using GetAdaptersAddressesRoutine = uint32_t (*)(uint32_t family, uint32_t flags, void* reserved,
                                                 void* buffer, uint32_t* size);
using GetAdaptersInfoRoutine = uint32_t (*)(void* buffer, uint32_t* size);
using GetNetworkParamsRoutine = uint32_t (*)(void* buffer, uint32_t* size);

inline constexpr const char16_t* kIpHelperLibraryName = u"iphlpapi.dll";

} // namespace ceapi
