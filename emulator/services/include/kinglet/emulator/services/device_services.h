#pragma once
// Every service of one emulated device, booted from its profile folder and
// its state folder over the booted kernel. The device's platform calls reach
// the services through the installed instance.
//
// State folder layout: registry.hive (the last flush), objectstore/ (the
// writable object store), the board's flashed images and variables. Without
// a state folder a temporary one is used and removed at the end; a flush
// then still works for the life of the device.

#include "kinglet/emulator/profiles/device.h"
#include "kinglet/emulator/services/board/board.h"
#include "kinglet/emulator/services/devices/device_manager.h"
#include "kinglet/emulator/services/diagnostics/debug_zones.h"
#include "kinglet/emulator/services/diagnostics/device_log.h"
#include "kinglet/emulator/services/display/gdi.h"
#include "kinglet/emulator/services/display/screen.h"
#include "kinglet/emulator/services/input/input_service.h"
#include "kinglet/emulator/services/network/ip_helper_data.h"
#include "kinglet/emulator/services/power/power_manager.h"
#include "kinglet/emulator/services/registry/registry_store.h"
#include "kinglet/emulator/services/storage/object_store.h"
#include "kinglet/emulator/services/windows/window_manager.h"
#include "kinglet/host/owned_temp_folder.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

namespace kinglet::emulator {

struct ServicesOptions {
    std::filesystem::path stateFolder; // empty: a temporary folder
    std::chrono::milliseconds suspendTime = std::chrono::seconds(3);
    // Device libraries the device ships in "\windows" (iphlpapi.dll); empty:
    // the "device-libraries" folder beside the running program.
    std::filesystem::path deviceLibraries;
};

// The name start of a temporary state folder: <temp>/kinglet-device-XXXXXX.
inline constexpr const char* kTemporaryStatePrefix = "kinglet-device-";

// The library name whose I/O controls the board's power driver answers.
inline constexpr const char16_t* kBoardPowerDriver = u"quillonpwr.dll";

class DeviceServices {
public:
    // Boots every service; throws ServiceDataError for a malformed service file.
    DeviceServices(Device& device, const ServicesOptions& options);
    ~DeviceServices();
    DeviceServices(const DeviceServices&) = delete;
    DeviceServices& operator=(const DeviceServices&) = delete;

    // Boots the services' state again, as a reset does: the flushed registry,
    // the drivers, the profile's windows, the board with its flashed images.
    // The power service's reset calls it; kinglet-emulator's serving builds
    // the kernel's processes again first (Device::rebootProcesses).
    void rebootServices();
    // Starts a program of the device's ROM (Device::startRomProgram) with the
    // windows the profile gives that program. The new process object; throws
    // ProfileError when the path names none.
    uint32_t startRomProgram(const std::u16string& devicePath);

    Device& device() { return m_device; }
    const std::filesystem::path& stateFolder() const { return m_stateFolder; }
    DeviceLog& log() { return m_log; }
    RegistryStore& registry() { return m_registry; }
    ObjectStore& files() { return *m_files; }
    DeviceManager& devices() { return m_devices; }
    WindowManager& windows() { return m_windows; }
    Screen& screen() { return m_screen; }
    Gdi& gdi() { return m_gdi; }
    PowerManager& power() { return m_power; }
    InputService& input() { return m_input; }
    Board& board() { return m_board; }
    DebugZoneService& zones() { return m_zones; }
    IpHelperData& network() { return m_network; }

private:
    void bootWindows();
    // (process id, thread id) of the process's thread at that index.
    std::optional<std::pair<uint32_t, uint32_t>> ownerOf(uint32_t process, uint32_t threadIndex);
    void installDeviceLibraries(const std::filesystem::path& folder);

    Device& m_device;
    // Declared before the state folder, which is made into it.
    host::OwnedTempFolder m_temporaryState;
    std::filesystem::path m_stateFolder;
    DeviceLog m_log;
    RegistryStore m_registry;
    std::unique_ptr<ObjectStore> m_files;
    DeviceManager m_devices;
    WindowManager m_windows;
    Screen m_screen;
    Gdi m_gdi;
    PowerManager m_power;
    InputService m_input;
    Board m_board;
    DebugZoneService m_zones;
    IpHelperData m_network;
};

// The services the platform calls of this host process act on.
DeviceServices* installedServices();
void installServices(DeviceServices* services);

} // namespace kinglet::emulator
