#pragma once
// A whole emulated device in the test process: memory, a kernel with a small
// population of processes (as a profile boots them), the object store folder
// with the device programs in it, and the installed runtime.

#include "kinglet/emulator/core/runtime.h"
#include "kinglet/emulator/core/thread_identity.h"
#include "kinglet/emulator/kernel/kernel.h"
#include "kinglet/emulator/profiles/device.h"
#include "kinglet/emulator/profiles/profile.h"
#include "kinglet/emulator/services/storage/object_store.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace kinglet::device::testing {

struct PopulatedProcess {
    std::u16string name;
    uint32_t threads;
};

// The processes a device host boots with, before any program runs.
inline const PopulatedProcess kPopulation[] = {
    {u"nk.exe", 2}, {u"filesys.exe", 1}, {u"device.exe", 3}, {u"explorer.exe", 2}};

class DeviceHost {
public:
    // A device of that OS version with the population above.
    explicit DeviceHost(uint32_t osMajor = 5);
    // A shipped profile booted as the emulator boots it (its images included).
    explicit DeviceHost(const emulator::Profile& profile);
    ~DeviceHost();

    Runtime& runtime() { return *m_runtime; }
    emulator::Kernel& kernel() { return *m_kernel; }
    const std::filesystem::path& storage() const { return m_storage; }

    // Runs a device program and waits for its exit code (nothing on timeout).
    std::optional<uint32_t> run(std::u16string_view path, std::u16string_view commandLine,
                                uint32_t timeoutMs = 10000);
    // The identity of a thread of the process, to call the platform as it.
    ThreadIdentity identityOf(uint32_t processIndex);

private:
    void populate();
    void stock();
    void install(const DeviceFacts& facts);

    emulator::PhysicalMemory m_ram{0x30000000, 64};
    emulator::AddressSpace m_space{m_ram};
    emulator::SteadyTimeSource m_clock;
    std::unique_ptr<emulator::Kernel> m_ownKernel;
    std::unique_ptr<emulator::Device> m_booted;
    emulator::Kernel* m_kernel = nullptr;
    std::filesystem::path m_storage;
    std::unique_ptr<emulator::ObjectStore> m_store;
    std::unique_ptr<Runtime> m_runtime;
};

} // namespace kinglet::device::testing
