#include "kinglet/emulator/services/device_services.h"

#include "kinglet/emulator/services/json_values.h"
#include "kinglet/emulator/services/windows/window_profile.h"
#include "kinglet/protocol/text.h"

#include <atomic>
#include <stdlib.h>

namespace kinglet::emulator {
namespace fs = std::filesystem;

namespace {

std::atomic<DeviceServices*> installed{nullptr};

fs::path makeStateFolder(const fs::path& wanted, bool& temporary) {
    temporary = wanted.empty();
    if (!temporary) {
        fs::create_directories(wanted);
        return wanted;
    }
    std::string pattern = (fs::temp_directory_path() / "kinglet-device-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw ServiceDataError("cannot make a temporary state folder");
    return pattern;
}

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
    : device_(device), stateFolder_(makeStateFolder(options.stateFolder, temporaryState_)),
      registry_(log_), devices_(registry_.hive(), log_, &device.kernel()), windows_(log_),
      screen_(windows_, static_cast<int>(device.profile().screen.width),
              static_cast<int>(device.profile().screen.height),
              static_cast<int>(device.profile().screen.bitsPerPixel)),
      gdi_(screen_), power_(log_, options.suspendTime),
      input_(windows_, power_, log_, screen_.width(), screen_.height()),
      board_(log_, power_, &screen_), zones_(device.kernel(), log_) {
    const auto& profile = device.profile();
    files_ = std::make_unique<ObjectStore>(stateFolder_ / "objectstore", profile.folder / "files");
    for (const auto& image : device.imageFiles())
        files_->addRomFile(image.devicePath, image.hostFile);
    files_->setDeviceNames([this] { return devices_.activeNames(); });
    devices_.registerDriver(
        kBoardPowerDriver,
        [this](uint32_t control, const void* in, uint32_t inSize, void*, uint32_t, uint32_t*,
               uint32_t& error) { return board_.powerControl(control, in, inSize, error); });
    network_.load(profile.folder);
    installDeviceLibraries(options.deviceLibraries.empty() ? programFolder() / "device-libraries"
                                                           : options.deviceLibraries);
    // Physical reads below RAM reach the board's flash.
    device.ram().setOutsideReader([this](uint32_t physical, void* out, size_t length) {
        return board_.readPhysical(physical, out, static_cast<uint32_t>(length));
    });
    // A reset boots the services again: the flushed registry, the drivers, the
    // profile's windows and the board with what was flashed.
    power_.setRebootHandler([this] { rebootServices(); });
    rebootServices();
}

DeviceServices::~DeviceServices() {
    if (installedServices() == this)
        installServices(nullptr);
    device_.ram().setOutsideReader(nullptr);
    if (temporaryState_) {
        std::error_code ignored;
        fs::remove_all(stateFolder_, ignored);
    }
}

// The device's own libraries are device programs the loader runs from the
// object store, so they are put into its "\windows" folder.
void DeviceServices::installDeviceLibraries(const fs::path& folder) {
    std::error_code error;
    if (!fs::is_directory(folder, error))
        return;
    fs::path target;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (!entry.is_regular_file())
            continue;
        auto name = protocol::Utf8ToUtf16(entry.path().filename().string());
        if (files_->hostPathForWrite(u"\\windows\\" + name, false, target) != 0) {
            if (files_->createDirectory(u"\\windows") != 0 ||
                files_->hostPathForWrite(u"\\windows\\" + name, false, target) != 0) {
                log_.record("device", "cannot install " + entry.path().filename().string());
                continue;
            }
        }
        fs::copy_file(entry.path(), target, fs::copy_options::update_existing, error);
    }
}

void DeviceServices::bootWindows() {
    windows_.clear();
    auto& kernel = device_.kernel();
    loadWindowProfile(
        windows_, device_.profile().folder / "windows.json",
        [&](const std::string& name,
            uint32_t threadIndex) -> std::optional<std::pair<uint32_t, uint32_t>> {
            uint32_t process = device_.processByName(protocol::Utf8ToUtf16(name));
            if (!process)
                return std::nullopt;
            auto threads = kernel.threadsOf(process);
            if (threadIndex >= threads.size())
                return std::nullopt;
            return std::pair{kernel.processId(process), kernel.threadId(threads[threadIndex])};
        });
}

void DeviceServices::rebootServices() {
    const auto& profile = device_.profile();
    registry_.boot(profile.folder, stateFolder_);
    if (!profile.platform.empty() &&
        !registry_.hive().getString(kHkeyLocalMachine, u"Platform", u"Name")) {
        registry_.hive().setString(kHkeyLocalMachine, u"Platform", u"Name", profile.platform);
    }
    devices_.boot();
    bootWindows();
    board_.boot(profile.folder, stateFolder_);
    log_.record("device",
                "services of " + profile.name + " booted; state in " + stateFolder_.string());
}

} // namespace kinglet::emulator
