// The Platform Manager's device store (devices.json in the user's
// configuration folder, which the user may edit): read, and what was read
// saved and read back.
#include "kinglet/platman/device_store.h"
#include "scratch_file.h"

#include <cstddef>
#include <cstdint>

namespace {

using kinglet::platman::DeviceEntry;

bool SameEntry(const DeviceEntry& a, const DeviceEntry& b) {
    return a.name == b.name && a.kind == b.kind && a.address == b.address &&
           a.tokenFile == b.tokenFile && a.profile == b.profile && a.processor == b.processor &&
           a.idleMinutes == b.idleMinutes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kinglet::platman;
    static kinglet::fuzz::ScratchFile file("devices.json");
    file.Write(data, size);
    DeviceStore store;
    std::string error;
    if (Failed(DeviceStore::Load(file.path(), {}, &store, &error)))
        return 0;

    // A store that loaded holds only devices that can be connected, and
    // saves to a file that reads back into the same devices.
    DeviceStore checked;
    for (const DeviceEntry& entry : store.devices())
        if (Failed(checked.Put(entry)))
            __builtin_trap();
    if (Failed(store.Save()))
        return 0;
    DeviceStore reloaded;
    if (Failed(DeviceStore::Load(file.path(), {}, &reloaded, &error)) ||
        reloaded.devices().size() != store.devices().size())
        __builtin_trap();
    for (size_t i = 0; i < store.devices().size(); ++i)
        if (!SameEntry(store.devices()[i], reloaded.devices()[i]))
            __builtin_trap();
    return 0;
}
