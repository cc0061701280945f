#pragma once
// What every platform call of the services does on entry: the core's entry
// checks (installed device, the caller's identity), then the installed
// services. Without them the call fails with error 120.

#include "kinglet/emulator/core/call_support.h"
#include "kinglet/emulator/services/device_services.h"

#include <cstdint>
#include <string_view>

namespace kinglet::emulator::calls {

inline DeviceServices* enterServiceCall() {
    if (!device::enterCall())
        return nullptr;
    DeviceServices* services = installedServices();
    if (!services)
        device::setLastError(120);
    return services;
}

inline std::u16string_view text(const char16_t* value) {
    return value ? std::u16string_view(value) : std::u16string_view();
}

// The kernel's object of the process the caller runs in (0 outside a device thread).
inline uint32_t callerProcess() {
    device::Runtime* runtime = device::installedRuntime();
    return runtime ? device::currentProcessObject(*runtime) : 0;
}

} // namespace kinglet::emulator::calls
