// The built-in emulator devices of the device store, as the user sees them
// outside a session: whether one runs, and stopping or resetting it. With a
// setup that has no state folder, built-in devices are private to each
// program and none of this applies.
#pragma once

#include "kinglet/platman/platform_manager.h"

#include <filesystem>
#include <string>

namespace kinglet::platman {

struct BuiltInDeviceState {
    std::string name;
    std::string profile;
    unsigned idleMinutes = 0;
    bool running = false;
    long processId = 0;         // the emulator's, while it runs
    std::string address;        // ADDR:PORT, while it runs
    std::filesystem::path home; // its folder in the state folder (storage/ inside)
};

// The device of that name in the store (empty: the first one); an address
// device, or an unknown name, fails with the reason in `error`.
Status QueryBuiltInDevice(const PlatformManagerSetup& setup, const std::string& name,
                          BuiltInDeviceState* state, std::string* error);
// Ends the running device; its storage stays.
Status StopBuiltInDevice(const PlatformManagerSetup& setup, const std::string& name,
                         std::string* error);
// Ends the running device and removes its storage, so that it next boots
// as its profile declares.
Status ResetBuiltInDevice(const PlatformManagerSetup& setup, const std::string& name,
                          std::string* error);

} // namespace kinglet::platman
