#include "kinglet/emulator/services/device_services.h"

#include "kinglet/emulator/kernel/kernel_layout.h"
#include "kinglet/emulator/services/json_values.h"
#include "kinglet/emulator/services/windows/window_profile.h"
#include "kinglet/protocol/text.h"

#include <atomic>

namespace kinglet::emulator {
namespace fs = std::filesystem;

namespace {

// Atomic because device threads read it during their calls while another thread may install or
// remove the services.
std::atomic<DeviceServices*> installed{nullptr};

// Without a wanted folder the state goes to a temporary folder that the
// services own (removed with them, or by the next device after a kill).
fs::path makeStateFolder(const fs::path& wanted, host::OwnedTempFolder& temporary) {
    // An existing folder is accepted, so state kept there by an earlier run is found again. A
    // failure here leaves as filesystem_error, while one in the temporary branch is turned into
    // ServiceDataError.
    if (!wanted.empty()) {
        fs::create_directories(wanted);
        return wanted;
    }
    try {
        // The move hands the folder to the caller's object, whose lifetime then decides how long
        // the returned path stays valid.
        temporary = host::OwnedTempFolder(kTemporaryStatePrefix);
    } catch (const fs::filesystem_error& error) {
        throw ServiceDataError(std::string("cannot make a temporary state folder: ") +
                               error.what());
    }
    return temporary.Path();
}

// Follows Linux's link to the running executable. If the link can't be read, the current folder is
// used instead of failing.
fs::path programFolder() {
    std::error_code error;
    auto self = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::current_path() : self.parent_path();
}

} // namespace

DeviceServices* installedServices() {
    return installed.load();
}
void installServices(DeviceServices* services) {
    installed.store(services);
}

DeviceServices::DeviceServices(Device& device, const ServicesOptions& options)
    : m_device(device), m_stateFolder(makeStateFolder(options.stateFolder, m_temporaryState)),
      m_registry(m_log), m_devices(m_registry.hive(), m_log, &device.kernel()), m_windows(m_log),
      m_screen(m_windows, static_cast<int>(device.profile().screen.width),
               static_cast<int>(device.profile().screen.height),
               static_cast<int>(device.profile().screen.bitsPerPixel)),
      m_gdi(m_screen), m_power(m_log, options.suspendTime),
      m_input(m_windows, m_power, m_log, m_screen.width(), m_screen.height()),
      m_board(m_log, m_power, &m_screen), m_zones(device.kernel(), m_log) {
    const auto& profile = device.profile();
    m_files =
        std::make_unique<ObjectStore>(m_stateFolder / "objectstore", profile.folder / "files");
    for (const auto& image : device.imageFiles())
        m_files->addRomFile(image.devicePath, image.hostFile);
    m_files->setDeviceNames([this] { return m_devices.activeNames(); });
    m_devices.registerDriver(
        kBoardPowerDriver,
        [this](uint32_t control, const void* in, uint32_t inSize, void*, uint32_t, uint32_t*,
               uint32_t& error) { return m_board.powerControl(control, in, inSize, error); });
    m_network.load(profile.folder);
    installDeviceLibraries(options.deviceLibraries.empty() ? programFolder() / "device-libraries"
                                                           : options.deviceLibraries);
    // The files the profile's programs hold open are files of this store.
    device.setFileStore([this](const std::u16string& path) { return m_files->openAlways(path); });
    // Physical reads below RAM reach the board's flash.
    device.ram().setOutsideReader([this](uint32_t physical, void* out, size_t length) {
        return m_board.readPhysical(physical, out, static_cast<uint32_t>(length));
    });
    // A reset boots the services again: the flushed registry, the drivers, the
    // profile's windows and the board with what was flashed.
    m_power.setRebootHandler([this] { rebootServices(); });
    rebootServices();
}

DeviceServices::~DeviceServices() {
    if (installedServices() == this)
        installServices(nullptr);
    m_device.ram().setOutsideReader(nullptr);
    m_device.setFileStore(nullptr);
}

// The device's own libraries are device programs the loader runs from the
// object store, so they are put into its "\windows" folder.
void DeviceServices::installDeviceLibraries(const fs::path& folder) {
    std::error_code error;
    // A missing folder is not an error: the device then runs without these libraries.
    if (!fs::is_directory(folder, error))
        return;
    fs::path target;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (!entry.is_regular_file())
            continue;
        auto name = protocol::Utf8ToUtf16(entry.path().filename().string());
        // A nonzero result is a failure. The "\windows" folder is then created and the path asked
        // for once more; if that fails too, the file is logged and skipped and the rest go on.
        if (m_files->hostPathForWrite(u"\\windows\\" + name, false, target) != 0) {
            if (m_files->createDirectory(u"\\windows") != 0 ||
                m_files->hostPathForWrite(u"\\windows\\" + name, false, target) != 0) {
                m_log.record("device", "cannot install " + entry.path().filename().string());
                continue;
            }
        }
        // Copies when the target is missing or older than the host's file, so a newer copy in the
        // object store is kept.
        fs::copy_file(entry.path(), target, fs::copy_options::update_existing, error);
    }
}

// Turns a process object and a position in its thread list into a process id and thread id. With
// two threads, indexes 0 and 1 are found and 2 gives nullopt, as does process 0.
std::optional<std::pair<uint32_t, uint32_t>> DeviceServices::ownerOf(uint32_t process,
                                                                     uint32_t threadIndex) {
    auto& kernel = m_device.kernel();
    if (!process)
        return std::nullopt;
    auto threads = kernel.threadsOf(process);
    if (threadIndex >= threads.size())
        return std::nullopt;
    return std::pair{kernel.processId(process), kernel.threadId(threads[threadIndex])};
}

// The old windows are cleared first because a reset comes through here again and would otherwise
// load the profile's windows on top of them.
void DeviceServices::bootWindows() {
    m_windows.clear();
    loadWindowProfile(m_windows, m_device.profile().folder / "windows.json",
                      [&](const std::string& name, uint32_t threadIndex) {
                          return ownerOf(m_device.processByName(protocol::Utf8ToUtf16(name)),
                                         threadIndex);
                      });
}

uint32_t DeviceServices::startRomProgram(const std::u16string& devicePath) {
    const uint32_t process = m_device.startRomProgram(devicePath);
    auto& kernel = m_device.kernel();
    // The name is read from the kernel's process object, because the window profile is matched by
    // process name and not by the path given here.
    const std::string name = protocol::Utf16ToUtf8(
        kernel.readText(kernel.read32(process + kernel_layout::process::kName)));
    // The lookup ignores the name and uses the process just started, so a second instance of a
    // program gets windows of its own and not those of the first.
    loadProgramWindows(
        m_windows, m_device.profile().folder / "windows.json", name,
        [&](const std::string&, uint32_t threadIndex) { return ownerOf(process, threadIndex); });
    m_log.record("device", "started " + name + " from the device's ROM");
    return process;
}

void DeviceServices::rebootServices() {
    const auto& profile = m_device.profile();
    m_registry.boot(profile.folder, m_stateFolder);
    // The profile's platform name only fills a gap: a name already present after the registry's
    // boot is kept.
    if (!profile.platform.empty() &&
        !m_registry.hive().getString(kHkeyLocalMachine, u"Platform", u"Name")) {
        m_registry.hive().setString(kHkeyLocalMachine, u"Platform", u"Name", profile.platform);
    }
    // The registry has to be booted by now, since the device manager reads its driver list from
    // it.
    m_devices.boot();
    bootWindows();
    m_board.boot(profile.folder, m_stateFolder);
    m_log.record("device",
                 "services of " + profile.name + " booted; state in " + m_stateFolder.string());
}

} // namespace kinglet::emulator
