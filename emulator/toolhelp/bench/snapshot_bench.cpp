// What a process list costs on the default profile: one process snapshot
// (without heap data) and, for every process in it, a module snapshot walked
// to its end, all through toolhelp.dll as a device program calls it. The
// figure of interest is the time per process (items_per_second inverted).
#include "ceapi/modules.h"
#include "ceapi/toolhelp.h"
#include "kinglet/emulator/core/runtime.h"
#include "kinglet/emulator/core/thread_identity.h"
#include "kinglet/emulator/profiles/device.h"
#include "kinglet/emulator/profiles/profile.h"
#include "kinglet/emulator/services/storage/object_store.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace kl = kinglet::emulator::kernel_layout;

// The destructor body runs before the members are destroyed. The members then go in reverse order
// of declaration, so the device is destroyed before the profile it was booted from.
struct BootedProfile {
    BootedProfile() {
        profile = kinglet::emulator::loadProfile(fs::path(KINGLET_PROFILES_SOURCE) /
                                                 kinglet::emulator::kDefaultProfile);
        device = kinglet::emulator::Device::boot(profile, {KINGLET_IMAGES_DIR, nullptr});
        // mkdtemp overwrites the X characters in place, so the pattern has to be a writable array
        // and not a string literal.
        char pattern[] = "/tmp/kinglet-bench-XXXXXX";
        storage = mkdtemp(pattern);
        // copy_file does not create parent folders, so the windows folder has to exist first.
        fs::create_directories(storage / "windows");
        fs::copy_file(KINGLET_TOOLHELP_DLL, storage / "windows" / "toolhelp.dll");
        store = std::make_unique<kinglet::emulator::ObjectStore>(storage, fs::path());
        // The callback captures this and reads store on each call, so the object must stay at its
        // address. The unique_ptr members and the written destructor leave it neither copyable nor
        // movable.
        runtime = std::make_unique<kinglet::device::Runtime>(
            device->kernel(), kinglet::device::DeviceFacts{},
            [this](std::u16string_view path) { return store->hostFileOf(path); });
        kinglet::device::installRuntime(runtime.get());
    }
    ~BootedProfile() {
        // The runtime goes first because its callback uses the store. The folder is removed only
        // once the store over it is gone.
        runtime.reset();
        store.reset();
        fs::remove_all(storage);
    }

    // Calls are made as the main thread of the profile's shell.
    kinglet::device::ThreadIdentity shell() {
        auto& kernel = device->kernel();
        // The lock covers every kernel read below and is released on return, so the benchmark's
        // own calls run without it.
        std::lock_guard lock(kernel.mutex());
        const uint32_t process = device->processByName(u"explorer.exe");
        kinglet::device::ThreadIdentity identity;
        // Owner and current process are the same here, and the slot base and access key come from
        // that process too.
        identity.ownerProcessId = identity.currentProcessId = kernel.processId(process);
        identity.currentSlotBase = kernel.slotBase(process);
        identity.accessKey = kernel.read32(process + kl::process::kAccessKey);
        identity.threadId = kernel.threadId(kernel.threadsOf(process).front());
        return identity;
    }

    kinglet::emulator::Profile profile;
    std::unique_ptr<kinglet::emulator::Device> device;
    fs::path storage;
    std::unique_ptr<kinglet::emulator::ObjectStore> store;
    std::unique_ptr<kinglet::device::Runtime> runtime;
};

// The cast checks nothing, so Routine must match the signature of the export called name.
template <class Routine> Routine entry(ceapi::Handle library, const char16_t* name) {
    return reinterpret_cast<Routine>(GetProcAddressW(library, name));
}

// Booting, loading the library and looking up its exports happen before the state loop, so they
// are not part of the measured time.
void ProcessListWithModules(benchmark::State& state) {
    BootedProfile booted;
    kinglet::device::ScopedIdentity as(booted.shell());
    const ceapi::Handle library = LoadLibraryW(u"toolhelp.dll");
    if (!library) {
        state.SkipWithError("toolhelp.dll did not load");
        return;
    }
    auto create =
        entry<ceapi::CreateToolhelp32SnapshotRoutine>(library, u"CreateToolhelp32Snapshot");
    auto close = entry<ceapi::CloseToolhelp32SnapshotRoutine>(library, u"CloseToolhelp32Snapshot");
    auto processFirst = entry<ceapi::Process32FirstRoutine>(library, u"Process32First");
    auto processNext = entry<ceapi::Process32NextRoutine>(library, u"Process32Next");
    auto moduleFirst = entry<ceapi::Module32FirstRoutine>(library, u"Module32First");
    auto moduleNext = entry<ceapi::Module32NextRoutine>(library, u"Module32Next");
    uint64_t processes = 0;
    uint64_t modules = 0;
    for (auto _ : state) {
        const ceapi::Handle snapshot = create(ceapi::kSnapProcess | ceapi::kSnapNoHeaps, 0);
        ceapi::ProcessEntry process{};
        // Process32First refuses an entry whose size is below sizeof(ProcessEntry), so it is set
        // before the walk starts.
        process.size = sizeof process;
        for (int more = processFirst(snapshot, &process); more;
             more = processNext(snapshot, &process)) {
            ++processes;
            // If this yields kInvalidHandle, Module32First returns 0 for it and the process still
            // counts, with no modules.
            const ceapi::Handle moduleSnapshot = create(ceapi::kSnapModule, process.processId);
            ceapi::ModuleEntry module{};
            module.size = sizeof module;
            for (int m = moduleFirst(moduleSnapshot, &module); m;
                 m = moduleNext(moduleSnapshot, &module))
                ++modules;
            close(moduleSnapshot);
        }
        close(snapshot);
    }
    // The count runs over all iterations: 100 iterations that each see 20 processes give 2000
    // items.
    state.SetItemsProcessed(static_cast<int64_t>(processes));
    state.counters["processes"] =
        static_cast<double>(processes) / static_cast<double>(state.iterations());
    // This is the number of modules in one whole pass, summed over its processes, not the number
    // per process.
    state.counters["modules"] =
        static_cast<double>(modules) / static_cast<double>(state.iterations());
}
BENCHMARK(ProcessListWithModules)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
