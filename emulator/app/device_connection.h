#pragma once
// The emulated device as the Platform Manager's connection service sees it:
// device information from the profile, files in the object store, launches
// through the device's loader, and unreachable while the device is not on.

#include "kinglet/emulator/profiles/profile.h"
#include "kinglet/emulator/services/power/power_manager.h"
#include "kinglet/emulator/services/storage/object_store.h"
#include "kinglet/platman/connection_service.h"

#include <cstdint>
#include <functional>
#include <string>

namespace kinglet::emulator {

class DeviceConnection : public platman::DeviceFacade {
public:
    // Starts the device program at a device path; 0 with the process id, or the
    // platform's error code.
    using Launcher = std::function<uint32_t(const std::u16string& path, uint32_t* processId)>;

    DeviceConnection(const Profile& profile, ObjectStore& store, PowerManager& power,
                     Launcher launcher);

    platman::DeviceInformation Information() override;
    bool Reachable() override;
    std::optional<platman::DeviceFileInformation>
    FileInformation(const std::u16string& path) override;
    platman::Status StoreFile(const std::u16string& path, const std::filesystem::path& received,
                              const platman::DeviceFileInformation& information,
                              bool overwrite) override;
    platman::Status Launch(const std::u16string& path, uint32_t* processId) override;

private:
    const Profile& m_profile;
    ObjectStore& m_store;
    PowerManager& m_power;
    Launcher m_launcher;
};

} // namespace kinglet::emulator
