#include "helper_device.h"

#include "kinglet/emulator/core/profile_facts.h"
#include "kinglet/emulator/kernel/kernel_layout.h"
#include "kinglet/emulator/services/runtime_wiring.h"

#include <ceapi/ceapi.h>
#include <chrono>
#include <filesystem>
#include <stdexcept>

namespace kinglet::helper::testing {

namespace fs = std::filesystem;
namespace kl = emulator::kernel_layout;
using namespace std::chrono_literals;

HelperDevice::HelperDevice(const std::string& profileName, const std::u16string& callerName)
    : profile_(emulator::loadProfile(fs::path(KINGLET_PROFILES_DIR) / profileName)) {
    device_ = emulator::Device::boot(profile_, emulator::BootOptions{KINGLET_IMAGES_DIR, nullptr});
    services_ = std::make_unique<emulator::DeviceServices>(
        *device_, emulator::ServicesOptions{{}, 50ms, KINGLET_DEVICE_LIBRARIES});
    auto& store = services_->files();
    runtime_ = std::make_unique<device::Runtime>(
        device_->kernel(), device::factsOf(profile_),
        [&store](std::u16string_view path) { return store.hostFileOf(path); });
    device::installRuntime(runtime_.get());
    emulator::connectServices(*services_, *runtime_);
    const fs::path built =
        fs::path(KINGLET_HELPER_BIN_DIR) / "arch" / profile_.processor / "kinglethelper.dll";
    fs::copy_file(built, store.writableFolder() / "kinglethelper.dll",
                  fs::copy_options::overwrite_existing);
    if (!store.find(u"\\windows\\toolhelp.dll")) {
        // Devices without tool-help in ROM get it deployed, as the agent's is.
        fs::create_directories(store.writableFolder() / "Windows");
        fs::copy_file(KINGLET_TOOLHELP_DLL, store.writableFolder() / "Windows" / "toolhelp.dll",
                      fs::copy_options::overwrite_existing);
    }

    {
        auto& kernel = device_->kernel();
        std::lock_guard lock(kernel.mutex());
        for (uint32_t process : kernel.processes()) {
            if (kernel.readText(kernel.read32(process + kl::process::kName)) != callerName)
                continue;
            identity_.ownerProcessId = identity_.currentProcessId = kernel.processId(process);
            identity_.currentSlotBase = kernel.slotBase(process);
            identity_.accessKey = kernel.read32(process + kl::process::kAccessKey);
            const auto threads = kernel.threadsOf(process);
            identity_.threadId = threads.empty() ? 0 : kernel.threadId(threads.front());
            break;
        }
    }
    if (identity_.ownerProcessId == 0)
        throw std::runtime_error("no caller process");
    as_ = std::make_unique<device::ScopedIdentity>(identity_);
    module_ = LoadLibraryW(u"\\kinglethelper.dll");
    if (module_ == 0)
        throw std::runtime_error("the helper did not load: error " +
                                 std::to_string(GetLastError()));
    using Query = const protocol::HelperInterface* (*)();
    auto query = reinterpret_cast<Query>(GetProcAddressW(module_, u"QueryInterface"));
    if (query == nullptr)
        throw std::runtime_error("no QueryInterface");
    helper_ = query();
}

HelperDevice::~HelperDevice() {
    if (module_ != 0)
        FreeLibrary(module_);
    as_.reset();
    emulator::disconnectServices();
    device::installRuntime(nullptr);
    runtime_.reset();
    services_.reset();
}

uint32_t HelperDevice::Read32(uint32_t address) {
    std::lock_guard lock(kernel().mutex());
    return kernel().read32(address);
}

std::u16string HelperDevice::ReadText(uint32_t address) {
    std::lock_guard lock(kernel().mutex());
    return kernel().readText(address);
}

} // namespace kinglet::helper::testing
