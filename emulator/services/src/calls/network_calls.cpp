// The network data behind the device's IP helper library.
#include "ceapi/ipdata.h"
#include "service_call.h"

using namespace kinglet::emulator;

// Returns the error code directly. Buffer and size are passed on as received, so null or short
// buffers are dealt with by the network object.
CEAPI uint32_t CeQueryNetworkData(uint32_t kind, void* buffer, uint32_t* size) {
    auto* services = calls::enterServiceCall();
    if (!services)
        return 120;
    const auto& network = services->network();
    switch (kind) {
    case ceapi::kNetworkAdaptersInfo:
        return network.adaptersInfo(buffer, size);
    case ceapi::kNetworkParameters:
        return network.networkParams(buffer, size);
    case ceapi::kNetworkAdaptersAddresses:
        return network.adaptersAddresses(buffer, size);
    // An unknown kind is refused with buffer and size left untouched.
    default:
        return 87;
    }
}
