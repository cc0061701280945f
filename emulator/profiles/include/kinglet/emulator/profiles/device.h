#pragma once
// One booted emulated device: its RAM, address space and kernel, built from
// a profile. The device's services and its loader work on what this holds.

#include "kinglet/emulator/kernel/kernel.h"
#include "kinglet/emulator/kernel/time_source.h"
#include "kinglet/emulator/memory/physical_memory.h"
#include "kinglet/emulator/profiles/profile.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace kinglet::emulator {

struct BootOptions {
    // Folder with one subfolder per processor ("ARM", "x86") holding the images.
    std::filesystem::path imagesRoot;
    // The kernel's clock; the device keeps its own steady clock when null.
    TimeSource* clock = nullptr;
};

// A device file that is a copy of a PC file (an image the profile names).
struct DeviceImageFile {
    std::u16string devicePath; // "\\windows\\coredll.dll"
    std::filesystem::path hostFile;
};

class Device {
public:
    // Boots the profile; throws ProfileError when it names something that
    // cannot be found or does not fit (images, modules, processes).
    static std::unique_ptr<Device> boot(const Profile& profile, const BootOptions& options);
    ~Device();

    const Profile& profile() const { return m_profile; }
    PhysicalMemory& ram() { return *m_ram; }
    AddressSpace& memory() { return *m_memory; }
    Kernel& kernel() { return *m_kernel; }
    const std::vector<DeviceImageFile>& imageFiles() const { return m_imageFiles; }

    // Process object by name (case-insensitive), 0 when there is none.
    uint32_t processByName(const std::u16string& name) const;
    uint32_t deviceManager() const { return processByName(u"device.exe"); }

private:
    explicit Device(const Profile& profile);
    friend class DeviceBuilder;

    Profile m_profile;
    std::unique_ptr<SteadyTimeSource> m_ownClock;
    std::unique_ptr<PhysicalMemory> m_ram;
    std::unique_ptr<AddressSpace> m_memory;
    std::unique_ptr<Kernel> m_kernel;
    std::vector<DeviceImageFile> m_imageFiles;
};

} // namespace kinglet::emulator
