#include "device_host.h"

#include "ceapi/toolhelp.h"
#include "kinglet/emulator/core/loader.h"
#include "kinglet/emulator/core/profile_facts.h"

#include <chrono>
#include <fstream>
#include <thread>

namespace kinglet::device::testing {

namespace fs = std::filesystem;
namespace kl = emulator::kernel_layout;

DeviceHost::DeviceHost(uint32_t osMajor)
    : ownKernel_(std::make_unique<emulator::Kernel>(
          space_,
          emulator::KernelConfig{osMajor, osMajor >= 5 ? 0u : 20u, 5000, 0, 0x80201234, 16384},
          clock_)),
      kernel_(ownKernel_.get()) {
    populate();
    install(DeviceFacts{});
}

DeviceHost::DeviceHost(const emulator::Profile& profile)
    : booted_(emulator::Device::boot(profile, {KINGLET_IMAGES_DIR, nullptr})),
      kernel_(&booted_->kernel()) {
    install(factsOf(profile));
}

void DeviceHost::install(const DeviceFacts& facts) {
    char pattern[] = "/tmp/kinglet-store-XXXXXX";
    storage_ = mkdtemp(pattern);
    stock();
    // No services run on this device; a store of RAM files alone stands for them.
    store_ = std::make_unique<emulator::ObjectStore>(storage_, fs::path());
    runtime_ = std::make_unique<Runtime>(
        *kernel_, facts, [this](std::u16string_view path) { return store_->hostFileOf(path); });
    installRuntime(runtime_.get());
}

DeviceHost::~DeviceHost() {
    runtime_.reset();
    store_.reset();
    std::error_code ignored;
    fs::remove_all(storage_, ignored);
}

void DeviceHost::populate() {
    emulator::ModuleSpec core;
    core.name = u"coredll.dll";
    core.path = u"\\windows\\coredll.dll";
    core.base = 0x01F00000;
    core.summary.virtualSize = 0x80000;
    const uint32_t coreModule = kernel_->addModule(core);
    int index = 0;
    for (const PopulatedProcess& p : kPopulation) {
        emulator::ProcessSpec spec;
        spec.name = p.name;
        spec.path = u"\\windows\\" + p.name;
        spec.tableIndex = index;
        const uint32_t process = kernel_->createProcess(spec);
        for (uint32_t t = 0; t < p.threads; ++t) {
            emulator::ThreadSpec thread;
            thread.startAddress = 0x00011000;
            thread.userLoadPermille = 20;
            kernel_->createThread(process, thread);
        }
        const emulator::Kernel::HeapBlock blocks[] = {
            {64, 1, 0}, {128, ceapi::kHeapEntryFree, 0}, {32, 1, 0}};
        kernel_->createHeap(process, true, blocks);
        kernel_->setModuleUse(coreModule, static_cast<uint32_t>(index), 1);
        ++index;
    }
}

// The object store: the test programs in "\", tool-help and the test library
// in "\windows", and a file that is no device program.
void DeviceHost::stock() {
    const fs::path programs = KINGLET_TEST_DEVICE_DIR;
    fs::create_directories(storage_ / "Windows");
    fs::copy_file(programs / "coretest.exe", storage_ / "coretest.exe");
    fs::copy_file(programs / "testlib.dll", storage_ / "Windows" / "testlib.dll");
    fs::copy_file(KINGLET_TOOLHELP_DLL, storage_ / "Windows" / "toolhelp.dll");
    std::ofstream(storage_ / "Windows" / "notaprogram.dll") << "plain text, no image\n";
}

std::optional<uint32_t> DeviceHost::run(std::u16string_view path, std::u16string_view commandLine,
                                        uint32_t timeoutMs) {
    const Loader::Launch launched = runtime_->loader().launch(path, commandLine, false);
    if (launched.error)
        return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (auto code = runtime_->exitCodeOf(launched.processId))
            return code;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return std::nullopt;
}

ThreadIdentity DeviceHost::identityOf(uint32_t processIndex) {
    std::lock_guard lock(kernel_->mutex());
    const uint32_t process = kernel_->processAt(processIndex);
    ThreadIdentity identity;
    identity.ownerProcessId = identity.currentProcessId = kernel_->processId(process);
    identity.currentSlotBase = kernel_->slotBase(process);
    identity.accessKey = kernel_->read32(process + kl::process::kAccessKey);
    const auto threads = kernel_->threadsOf(process);
    identity.threadId = threads.empty() ? 0 : kernel_->threadId(threads.front());
    return identity;
}

} // namespace kinglet::device::testing
