#pragma once
// What the platform calls and the loader need from the device's kernel: the
// life of processes, threads and modules. The kernel keeps every one of them
// as its objects in emulated memory; these operations create, change and
// remove those objects, so that the kernel's lists and the platform calls
// always show one truth.

#include <cstdint>
#include <string>

namespace kinglet::device {

struct NewProcess {
    std::u16string path;        // full device path of the executable
    std::u16string commandLine; // may be empty
    uint32_t imageSize = 0;     // bytes the image occupies in the process's slot
    uint32_t entryOffset = 0;   // where the program's entry lies in its image
    bool suspended = false;     // main thread created suspended
};

struct ProcessPlacement {
    uint32_t error = 0; // last-error value when the process could not be made
    uint32_t processId = 0;
    uint32_t mainThreadId = 0;
    uint32_t slotBase = 0;
    uint32_t accessKey = 0;
    uint32_t imageBase = 0; // absolute
};

struct NewModule {
    uint32_t processId = 0;
    std::u16string path; // full device path of the library
    uint32_t imageSize = 0;
};

struct ModulePlacement {
    uint32_t error = 0;
    uint32_t module = 0; // the module object's address (the module handle)
    uint32_t base = 0;   // absolute base in the process
};

class KernelPort {
public:
    virtual ~KernelPort() = default;

    virtual uint32_t osMajor() const = 0;

    // The full device path of a process's executable; empty when the id names
    // no process.
    virtual std::u16string processPath(uint32_t processId) = 0;

    virtual ProcessPlacement createProcess(const NewProcess& request) = 0;
    // A further thread of a process starting at the device address (slot-relative
    // inside the process's slot); returns its id, 0 on failure.
    virtual uint32_t createThread(uint32_t processId, uint32_t startAddress, int priority,
                                  bool suspended) = 0;
    virtual void endThread(uint32_t threadId, uint32_t exitCode) = 0;
    // Removes the process, its threads, its handles and its module uses.
    virtual void endProcess(uint32_t processId, uint32_t exitCode) = 0;

    // Maps a library into the process's module list (or counts one more use of
    // a module already listed) and releases one use.
    virtual ModulePlacement addModule(const NewModule& request) = 0;
    virtual void releaseModule(uint32_t processId, uint32_t module) = 0;
    // The module object of the built-in core library "coredll.dll", which every
    // process has in its module list from its start.
    virtual uint32_t coreLibraryModule(uint32_t processId) = 0;
};

} // namespace kinglet::device
