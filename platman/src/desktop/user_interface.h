// The user-interface object in its non-interactive form: it chooses the
// device named in the setup (or the only, or the first one) from the device
// store, and connects to it, starting a built-in emulator when needed.
#pragma once

#include "kinglet/platman/device_store.h"
#include "kinglet/platman/platform_manager.h"

namespace kinglet::platman {

class Device final : public RefCounted<IDevice> {
public:
    explicit Device(const DeviceEntry& entry) : m_entry(entry) {}
    Status GetName(std::string* name) override;
    const DeviceEntry& entry() const { return m_entry; }

private:
    DeviceEntry m_entry;
};

class PlatformManagerUI final : public RefCounted<IPlatformManagerUI> {
public:
    explicit PlatformManagerUI(const PlatformManagerSetup& setup) : m_setup(setup) {}

    Status Configure(OwnerWindow owner) override;
    Status ChooseDevice(OwnerWindow owner, IPlatformManager* manager, IPlatform** platform,
                        IDevice** device) override;
    Status Connect(OwnerWindow owner, IDevice* device, IConnection** connection) override;

private:
    PlatformManagerSetup m_setup;
};

std::filesystem::path EmulatorProgram(const PlatformManagerSetup& setup);

} // namespace kinglet::platman
