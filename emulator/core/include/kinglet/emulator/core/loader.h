#pragma once
// The device's loader: launches device programs as emulated processes, loads
// device libraries into processes by name (with reference counts and one
// start-up per process), looks exports up by name and releases libraries, and
// ends processes (detach calls, threads stopped, the kernel's lists cleared).
//
// Every table here is guarded by the device lock; the lock is let go whenever
// device code runs (entries, start-ups, detach calls).

#include "kinglet/emulator/core/device_image.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kinglet::device {

class Runtime;

class Loader {
public:
    explicit Loader(Runtime& runtime);
    ~Loader();
    Loader(const Loader&) = delete;
    Loader& operator=(const Loader&) = delete;

    struct Launch {
        uint32_t error = 0;
        uint32_t processId = 0;
        uint32_t threadId = 0;
    };
    // Starts the device program at the absolute device path on its own thread.
    // A file that is no device program goes to the ROM starter, when there is one.
    Launch launch(std::u16string_view devicePath, std::u16string_view commandLine, bool suspended);
    // Starts the device's own (state only) programs of its ROM; called with the
    // runtime's lock held. Its Launch error is 193 for a file it does not know.
    using RomStarter = std::function<Launch(std::u16string_view devicePath)>;
    void setRomStarter(RomStarter starter) { m_romStarter = std::move(starter); }

    // A further thread of a process running body(); its id, 0 with *error set.
    // hostStart is the host code it starts in: the thread's start address is
    // that place in the device image that holds it.
    uint32_t startThread(uint32_t processId, std::function<uint32_t()> body, uintptr_t hostStart,
                         bool suspended, uint32_t* error);

    // Library calls of a process (see ceapi/modules.h for the rules).
    uint32_t loadLibrary(uint32_t processId, std::u16string_view name, uint32_t* error);
    uint32_t freeLibrary(uint32_t processId, uint32_t module); // error code, 0 on success
    void* exportOf(uint32_t processId, uint32_t module, const std::string& name, uint32_t* error);
    uint32_t moduleHandle(uint32_t processId, std::u16string_view name);
    std::optional<std::u16string> modulePath(uint32_t processId, uint32_t module);
    bool disableThreadCalls(uint32_t processId, uint32_t module);

    // Ends a process from any thread. Device threads of the process unwind at
    // their next platform call; a process that runs no host code ends at once.
    void terminate(uint32_t processId, uint32_t exitCode);
    // ExitProcess on one of the process's own threads: detach calls run.
    void exitCurrentProcess(uint32_t exitCode);

    bool runsHostCode(uint32_t processId);

private:
    struct Library;
    struct Process;
    RomStarter m_romStarter;

    Process* process(uint32_t processId);
    Process& processRecord(uint32_t processId);
    Library* library(Process& owner, uint32_t module);
    std::optional<std::u16string> findLibraryFile(const Process& owner, std::u16string_view name);
    uint32_t mapLibrary(Process& owner, const std::u16string& path, uint32_t* error);
    void runAttach(uint32_t processId, uint32_t module, ceapi::LibraryEntry entry, uint32_t reason,
                   bool* accepted);
    void threadCalls(uint32_t processId, uint32_t reason);
    uint32_t deviceAddressOf(Process& owner, uintptr_t hostCode);
    void mainThreadEnded(uint32_t processId, uint32_t exitCode);
    void endProcess(uint32_t processId, uint32_t exitCode, bool runDetach);

    Runtime& m_runtime;
    std::map<uint32_t, std::unique_ptr<Process>> m_processes;
};

} // namespace kinglet::device
