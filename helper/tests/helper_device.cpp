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
    : m_profile(emulator::loadProfile(fs::path(KINGLET_PROFILES_DIR) / profileName)) {
    m_device =
        emulator::Device::boot(m_profile, emulator::BootOptions{KINGLET_IMAGES_DIR, nullptr});
    m_services = std::make_unique<emulator::DeviceServices>(
        *m_device, emulator::ServicesOptions{{}, 50ms, KINGLET_DEVICE_LIBRARIES});
    auto& store = m_services->files();
    m_runtime = std::make_unique<device::Runtime>(
        m_device->kernel(), device::factsOf(m_profile),
        [&store](std::u16string_view path) { return store.hostFileOf(path); });
    device::installRuntime(m_runtime.get());
    emulator::connectServices(*m_services, *m_runtime);
    const fs::path built =
        fs::path(KINGLET_HELPER_BIN_DIR) / "arch" / m_profile.processor / "kinglethelper.dll";
    fs::copy_file(built, store.writableFolder() / "kinglethelper.dll",
                  fs::copy_options::overwrite_existing);
    if (!store.find(u"\\windows\\toolhelp.dll")) {
        // Devices without tool-help in ROM get it deployed, as the agent's is
        // (into the store's own "\windows", which the device may have made).
        fs::path target;
        if (store.hostPathForWrite(u"\\windows\\toolhelp.dll", false, target) != 0)
            throw std::runtime_error("no place for toolhelp.dll");
        fs::copy_file(KINGLET_TOOLHELP_DLL, target, fs::copy_options::overwrite_existing);
    }

    {
        auto& kernel = m_device->kernel();
        std::lock_guard lock(kernel.mutex());
        for (uint32_t process : kernel.processes()) {
            if (kernel.readText(kernel.read32(process + kl::process::kName)) != callerName)
                continue;
            m_identity.ownerProcessId = m_identity.currentProcessId = kernel.processId(process);
            m_identity.currentSlotBase = kernel.slotBase(process);
            m_identity.accessKey = kernel.read32(process + kl::process::kAccessKey);
            const auto threads = kernel.threadsOf(process);
            m_identity.threadId = threads.empty() ? 0 : kernel.threadId(threads.front());
            break;
        }
    }
    if (m_identity.ownerProcessId == 0)
        throw std::runtime_error("no caller process");
    m_as = std::make_unique<device::ScopedIdentity>(m_identity);
    m_module = LoadLibraryW(u"\\kinglethelper.dll");
    if (m_module == 0)
        throw std::runtime_error("the helper did not load: error " +
                                 std::to_string(GetLastError()));
    using Query = const protocol::HelperInterface* (*)();
    auto query = reinterpret_cast<Query>(GetProcAddressW(m_module, u"QueryInterface"));
    if (query == nullptr)
        throw std::runtime_error("no QueryInterface");
    m_helper = query();
}

HelperDevice::~HelperDevice() {
    // Unloading needs the caller's identity and the installed runtime, so it comes before both are
    // dropped.
    if (m_module != 0)
        FreeLibrary(m_module);
    m_as.reset();
    emulator::disconnectServices();
    device::installRuntime(nullptr);
    m_runtime.reset();
    m_services.reset();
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
