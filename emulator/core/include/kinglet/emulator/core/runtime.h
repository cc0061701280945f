#pragma once
// The device that the platform calls of this host process act on: its memory,
// its kernel, its object store folder, its loader and its device threads. One
// device runs per host process (the emulator, or a test that hosts one); it is
// installed before the first device program runs.

#include "kinglet/emulator/core/kernel_port.h"
#include "kinglet/emulator/kernel/kernel.h"
#include "kinglet/emulator/memory/address_space.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kinglet::device {

class EmulatedThread;
class Loader;

// What the device says about itself (version, processor, texts), from its profile.
struct DeviceFacts {
    uint32_t osMajor = 5;
    uint32_t osMinor = 0;
    uint32_t buildNumber = 1400;
    uint16_t processorArchitecture = 5; // ARM
    uint32_t processorType = 2577;      // ARM 920
    uint16_t processorLevel = 4;
    uint16_t processorRevision = 0;
    std::u16string platformType = u"PocketPC";
    std::u16string oemInfo;
    uint16_t languageId = 0x0409;
    uint32_t localeId = 0x0409;
};

class Runtime {
public:
    // The host file behind a device path: the device's object store (RAM over
    // ROM, names without regard to case) resolves it.
    using FileResolver =
        std::function<std::optional<std::filesystem::path>(std::u16string_view devicePath)>;

    // The kernel's version comes from the kernel itself; facts give the rest.
    Runtime(emulator::Kernel& kernel, DeviceFacts facts, FileResolver files);
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    emulator::AddressSpace& memory() { return m_kernelObjects.memory(); }
    // The kernel's objects, and the life of processes, threads and modules over them.
    emulator::Kernel& kernelObjects() { return m_kernelObjects; }
    KernelPort& kernel() { return *m_kernel; }
    const DeviceFacts& facts() const { return m_facts; }
    Loader& loader() { return *m_loader; }

    // The host file of a device path that a program may open (absolute, no "."
    // or ".." component), or nothing.
    std::optional<std::filesystem::path> hostFileOf(std::u16string_view devicePath) const;

    // The device lock (the kernel's): kernel objects and memory change under
    // it. It is never held while device code runs.
    std::recursive_mutex& lock() { return m_kernelObjects.mutex(); }

    // Device threads that run host code, by thread id.
    void addThread(std::shared_ptr<EmulatedThread> thread);
    std::shared_ptr<EmulatedThread> thread(uint32_t threadId) const;
    std::vector<std::shared_ptr<EmulatedThread>> threadsOf(uint32_t processId) const;
    void removeThread(uint32_t threadId);

    // Exit codes of processes and threads that have ended, by id.
    void recordExit(uint32_t id, uint32_t exitCode);
    std::optional<uint32_t> exitCodeOf(uint32_t id) const;

    // Parts of the device that keep per-process state (windows, open files)
    // hear of each process's end.
    using ProcessExitListener = std::function<void(uint32_t processId)>;
    void addProcessExitListener(ProcessExitListener listener);
    void notifyProcessExit(uint32_t processId);

    // Asks every device thread to end and waits for them (up to the time).
    void stopAllThreads(uint32_t milliseconds);

private:
    emulator::Kernel& m_kernelObjects;
    DeviceFacts m_facts;
    std::unique_ptr<KernelPort> m_kernel;
    FileResolver m_resolver;
    std::unique_ptr<Loader> m_loader;
    mutable std::mutex m_tablesMutex;
    std::map<uint32_t, std::shared_ptr<EmulatedThread>> m_threads;
    std::map<uint32_t, uint32_t> m_exitCodes;
    std::vector<ProcessExitListener> m_exitListeners;
};

// The installed device; platform calls made without one fail (error 120).
Runtime* installedRuntime();
void installRuntime(Runtime* runtime);

} // namespace kinglet::device
