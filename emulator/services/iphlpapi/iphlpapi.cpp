// "iphlpapi.dll", the device's IP helper library: its three entry points
// report the device's network adapters and parameters as the platform lays
// them out. The data comes from the device's network configuration.
#include "ceapi/ipdata.h"
#include "ceapi/iphelper.h"

CE_EXPORT uint32_t GetAdaptersInfo(void* buffer, uint32_t* size) {
    return CeQueryNetworkData(ceapi::kNetworkAdaptersInfo, buffer, size);
}

CE_EXPORT uint32_t GetNetworkParams(void* buffer, uint32_t* size) {
    return CeQueryNetworkData(ceapi::kNetworkParameters, buffer, size);
}

// Only the unspecified family (0) and IPv4 (2) have addresses on the device.
CE_EXPORT uint32_t GetAdaptersAddresses(uint32_t family, uint32_t, void*, void* buffer,
                                        uint32_t* size) {
    if (family != 0 && family != 2)
        return 232;
    return CeQueryNetworkData(ceapi::kNetworkAdaptersAddresses, buffer, size);
}

// The entry points have the shapes device code looks them up by.
static_assert(sizeof(ceapi::GetAdaptersInfoRoutine) == sizeof(&GetAdaptersInfo));
