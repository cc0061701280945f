/*
 * Assembles an emulated device inside the test process, runs device programs in it and reports
 * their exit codes. One constructor builds a kernel and fills it with kPopulation, the other boots
 * a profile; both then go through install, which makes a storage folder, stocks it, opens the
 * store over it and installs the runtime. Programs are launched by the runtime's loader and polled
 * until they have an exit code.
 */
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

// Members are initialised in the order of their declaration, so m_space and m_clock exist before
// the kernel that is given them, and m_kernel can take its pointer from m_ownKernel.
DeviceHost::DeviceHost(uint32_t osMajor)
    : m_ownKernel(std::make_unique<emulator::Kernel>(
          m_space,
          emulator::KernelConfig{osMajor, osMajor >= 5 ? 0u : 20u, 5000, 0, 0x80201234, 16384},
          m_clock)),
      m_kernel(m_ownKernel.get()) {
    populate();
    install(DeviceFacts{});
}

DeviceHost::DeviceHost(const emulator::Profile& profile)
    : m_booted(emulator::Device::boot(profile, {KINGLET_IMAGES_DIR, nullptr})),
      m_kernel(&m_booted->kernel()) {
    install(factsOf(profile));
}

void DeviceHost::install(const DeviceFacts& facts) {
    // mkdtemp writes the final name into the pattern, so it has to be a writable array and not a
    // literal.
    char pattern[] = "/tmp/kinglet-store-XXXXXX";
    m_storage = mkdtemp(pattern);
    stock();
    // No services run on this device; a store of RAM files alone stands for them.
    m_store = std::make_unique<emulator::ObjectStore>(m_storage, fs::path());
    m_runtime = std::make_unique<Runtime>(
        *m_kernel, facts, [this](std::u16string_view path) { return m_store->hostFileOf(path); });
    installRuntime(m_runtime.get());
}

DeviceHost::~DeviceHost() {
    // The runtime goes first because its path callback uses m_store, and the folder goes last. The
    // error code overload keeps a failed removal from throwing out of the destructor.
    m_runtime.reset();
    m_store.reset();
    std::error_code ignored;
    fs::remove_all(m_storage, ignored);
}

void DeviceHost::populate() {
    emulator::ModuleSpec core;
    core.name = u"coredll.dll";
    core.path = u"\\windows\\coredll.dll";
    core.base = 0x01F00000;
    core.summary.virtualSize = 0x80000;
    const uint32_t coreModule = m_kernel->addModule(core);
    int index = 0;
    for (const PopulatedProcess& p : kPopulation) {
        emulator::ProcessSpec spec;
        spec.name = p.name;
        spec.path = u"\\windows\\" + p.name;
        spec.tableIndex = index;
        const uint32_t process = m_kernel->createProcess(spec);
        for (uint32_t t = 0; t < p.threads; ++t) {
            emulator::ThreadSpec thread;
            thread.startAddress = 0x00011000;
            thread.userLoadPermille = 20;
            m_kernel->createThread(process, thread);
        }
        const emulator::Kernel::HeapBlock blocks[] = {
            {64, 1, 0}, {128, ceapi::kHeapEntryFree, 0}, {32, 1, 0}};
        m_kernel->createHeap(process, true, blocks);
        m_kernel->setModuleUse(coreModule, static_cast<uint32_t>(index), 1);
        // The index is both the table slot given to the process and the one under which its use of
        // coredll.dll is recorded, so the two must advance together.
        ++index;
    }
}

// The object store: the test programs in "\", tool-help and the test library
// in "\windows", and a file that is no device program.
void DeviceHost::stock() {
    const fs::path programs = KINGLET_TEST_DEVICE_DIR;
    fs::create_directories(m_storage / "Windows");
    fs::copy_file(programs / "coretest.exe", m_storage / "coretest.exe");
    fs::copy_file(programs / "testlib.dll", m_storage / "Windows" / "testlib.dll");
    fs::copy_file(KINGLET_TOOLHELP_DLL, m_storage / "Windows" / "toolhelp.dll");
    std::ofstream(m_storage / "Windows" / "notaprogram.dll") << "plain text, no image\n";
}

// A refused launch and a timeout both give nothing, so callers cannot tell them apart by the
// result.
std::optional<uint32_t> DeviceHost::run(std::u16string_view path, std::u16string_view commandLine,
                                        uint32_t timeoutMs) {
    const Loader::Launch launched = m_runtime->loader().launch(path, commandLine, false);
    if (launched.error)
        return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (auto code = m_runtime->exitCodeOf(launched.processId))
            return code;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return std::nullopt;
}

ThreadIdentity DeviceHost::identityOf(uint32_t processIndex) {
    std::lock_guard lock(m_kernel->mutex());
    const uint32_t process = m_kernel->processAt(processIndex);
    ThreadIdentity identity;
    identity.ownerProcessId = identity.currentProcessId = m_kernel->processId(process);
    identity.currentSlotBase = m_kernel->slotBase(process);
    identity.accessKey = m_kernel->read32(process + kl::process::kAccessKey);
    const auto threads = m_kernel->threadsOf(process);
    // A process without threads gives the thread id 0.
    identity.threadId = threads.empty() ? 0 : m_kernel->threadId(threads.front());
    return identity;
}

} // namespace kinglet::device::testing
