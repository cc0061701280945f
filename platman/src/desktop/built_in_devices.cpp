#include "kinglet/platman/built_in_devices.h"

#include "desktop/shared_device.h"
#include "desktop/user_interface.h"
#include "kinglet/platman/device_store.h"

namespace kinglet::platman {
namespace {

// The store's built-in device of that name (empty: the first device), with
// its shared home; fails with the reason when there is none to speak of.
Status FindBuiltIn(const PlatformManagerSetup& setup, const std::string& name, DeviceEntry* entry,
                   std::string* error) {
    if (setup.stateFolder.empty()) {
        *error = "built-in devices are private to each program here";
        return kInvalidArgument;
    }
    DeviceStore store;
    if (Status status = LoadDeviceStore(setup, &store, error); Failed(status))
        return status;
    const std::optional<DeviceEntry> found =
        name.empty() ? store.FirstOffered() : store.FindOffered(name);
    if (!found) {
        *error = "no device named \"" + name + "\" in " + store.file().string();
        return kFileNotFound;
    }
    if (found->kind != DeviceEntry::Kind::Emulator) {
        *error = "\"" + found->name + "\" is a device at " + found->address +
                 ", not a built-in emulator";
        return kInvalidArgument;
    }
    *entry = *found;
    return kOk;
}

Status OnSharedDevice(const PlatformManagerSetup& setup, const std::string& name,
                      Status (SharedDevice::*action)(std::string*), std::string* error) {
    DeviceEntry entry;
    if (Status status = FindBuiltIn(setup, name, &entry, error); Failed(status))
        return status;
    // The name comes from the entry, not from the argument: an empty argument has by now been
    // resolved to the first device in the store.
    SharedDevice device(setup.stateFolder, entry.name);
    return (device.*action)(error);
}

} // namespace

Status QueryBuiltInDevice(const PlatformManagerSetup& setup, const std::string& name,
                          BuiltInDeviceState* state, std::string* error) {
    DeviceEntry entry;
    if (Status status = FindBuiltIn(setup, name, &entry, error); Failed(status))
        return status;
    state->name = entry.name;
    state->profile = entry.profile;
    state->idleMinutes = entry.idleMinutes;
    SharedDevice(setup.stateFolder, entry.name).Query(state);
    return kOk;
}

Status StopBuiltInDevice(const PlatformManagerSetup& setup, const std::string& name,
                         std::string* error) {
    return OnSharedDevice(setup, name, &SharedDevice::Stop, error);
}

Status ResetBuiltInDevice(const PlatformManagerSetup& setup, const std::string& name,
                          std::string* error) {
    return OnSharedDevice(setup, name, &SharedDevice::Reset, error);
}

} // namespace kinglet::platman
