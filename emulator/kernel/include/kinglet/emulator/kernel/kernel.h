#pragma once
// The device's kernel: its data page, process table, threads, handle table,
// module list and the other kernel objects, all kept in emulated memory in
// the OS 4 or OS 5 layout (kernel_layout.h). Every service of the emulator
// reads and changes kernel state through this class or directly in memory at
// those layouts; there is no second copy.
//
// Thread safety: the emulated device runs its threads on host threads. Every
// public member takes mutex(); callers that need several steps to be seen
// as one (and anyone touching memory() directly) hold mutex() themselves.
//
// Addresses are absolute device addresses unless a name says slot-relative.
// Process and thread ids are the values of their own handles.

#include "kinglet/emulator/kernel/kernel_heap.h"
#include "kinglet/emulator/kernel/kernel_layout.h"
#include "kinglet/emulator/kernel/time_source.h"
#include "kinglet/emulator/memory/address_space.h"

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kinglet::emulator {

// The 28-byte image summary that process and module objects carry.
struct ImageSummary {
    uint16_t sectionCount = 0;
    uint8_t osMajor = 0;
    uint8_t osMinor = 0;
    uint32_t stackMax = 0;
    uint32_t virtualBase = 0; // the image's preferred base
    uint32_t virtualSize = 0;
    uint32_t section14Address = 0;
    uint32_t section14Size = 0;
    uint32_t timeStamp = 0;
};

// Kinds of handle, each with its class record (tag and object type).
enum class HandleClass : uint8_t {
    Thread,      // "THRD" 1
    Process,     // "PROC" 2
    Event,       // "EVNT" 4
    Mutex,       // "MUTX" 5
    ApiSet,      // "APIS" 6
    DeviceFile,  // "W32D" 7: an open device of the device manager
    StoreFile,   // "PFSD" 7: a file of the object store
    Socket,      // "SOCK" 11
    Semaphore,   // "SEMP" 13
    FileMapping, // "FMAP" 14
};
inline constexpr size_t kHandleClassCount = 10;

struct ProcessSpec {
    std::u16string name;                     // "filesys.exe"
    std::u16string path;                     // "\\windows\\filesys.exe"
    std::vector<std::u16string> commandLine; // pieces
    int tableIndex = -1;                     // -1: the first free entry from 1 (0 is the kernel's)
    uint8_t trust = 2;
    uint8_t debugActive = 0;
    uint32_t imageBase = 0x00010000; // slot-relative
    uint32_t entryPoint = 0;         // slot-relative
    ImageSummary summary;
    uint8_t fileType = 0;
    uint8_t objectStore = 0;
    uint16_t pagingMode = 0;
    uint32_t debugZones = 0; // a record made by createDebugZones, or 0
    uint32_t tlsLow = 0;
    uint32_t tlsHigh = 0;
};

struct ThreadSpec {
    uint32_t startAddress = 0; // as the kernel stores it (slot-relative inside the owner's slot)
    uint8_t priority = 251;
    uint8_t basePriority = 251;
    uint8_t runState = kernel_layout::kRunnable;
    uint8_t waitState = 0;
    uint8_t suspendCount = 0;
    bool kernelMode = false;
    uint32_t stackSize = 0x10000;     // reserved; 0 makes no stack
    uint32_t stackCommitted = 0x2000; // committed at the top, a guard page below
    uint32_t lastError = 0;
    std::optional<std::array<uint32_t, 17>> context; // default: derived from stack and start
    uint16_t kernelLoadPermille = 0;                 // share of elapsed time accrued as kernel time
    uint16_t userLoadPermille = 0;
    uint32_t kernelTimeMs = 0; // time already accrued at creation
    uint32_t userTimeMs = 0;
};

struct ModuleSpec {
    std::u16string name; // "coredll.dll"
    std::u16string path; // "\\windows\\coredll.dll"
    uint32_t base = 0;   // slot-relative (normal form)
    uint32_t entryPoint = 0;
    ImageSummary summary;
    uint8_t fileType = 0;
    uint8_t objectStore = 0;
    uint16_t pagingMode = 0;
    uint32_t debugZones = 0;
};

struct DebugZonesSpec {
    std::u16string name;
    std::array<std::u16string, 16> zoneNames;
    uint32_t mask = 0;
};

struct DeviceSpec {
    std::u16string prefix; // "COM"
    uint32_t index = 0;
    std::u16string library;    // driver DLL, "serial.dll"
    std::u16string deviceName; // OS 5: "COM1:"
    std::u16string busName;    // OS 5
    std::u16string deviceKey;  // OS 5: "Drivers\\Active\\12"
    uint32_t functions = 0;    // base for the driver's entry-point words
    uint32_t data = 0;
    uint32_t activateId = 0;
    uint16_t flags = 0;
};

struct KernelConfig {
    uint32_t osMajor = 5;
    uint32_t osMinor = 0;
    uint32_t uptimeAtBootMs = 0;      // tick count when the kernel starts
    uint64_t bootFileTime = 0;        // device wall clock at boot (100 ns units since 1601)
    uint32_t kernelReturnAddress = 0; // stored at 0xFFFFCAA0
    uint32_t physicalPages = 0;
};

class Kernel {
public:
    Kernel(AddressSpace& memory, const KernelConfig& config, TimeSource& clock);
    Kernel(const Kernel&) = delete;
    Kernel& operator=(const Kernel&) = delete;

    std::recursive_mutex& mutex() const { return m_mutex; }
    AddressSpace& memory() { return m_memory; }
    KernelHeap& heap() { return m_heap; }
    const KernelConfig& config() const { return m_config; }
    uint32_t osMajor() const { return m_config.osMajor; }
    const kernel_layout::ModuleLayout& moduleLayout() const {
        return kernel_layout::moduleLayout(m_config.osMajor);
    }

    // Field access in kernel objects (raw, no rights check).
    uint8_t read8(uint32_t address) const;
    uint16_t read16(uint32_t address) const;
    uint32_t read32(uint32_t address) const;
    void write8(uint32_t address, uint8_t value);
    void write16(uint32_t address, uint16_t value);
    void write32(uint32_t address, uint32_t value);
    std::u16string readText(uint32_t address, size_t maxUnits = 1024) const;

    // ---- processes ----
    // The new process object (its own handle gives its id), 0 when no entry is free.
    uint32_t createProcess(const ProcessSpec& spec);
    // Removes the process with its threads and its handles; frees its slot.
    bool removeProcess(uint32_t process);
    uint32_t processAt(uint32_t tableIndex) const; // 0 when the entry is empty
    std::vector<uint32_t> processes() const;
    uint32_t processById(uint32_t id) const;
    uint32_t processId(uint32_t process) const {
        return read32(process + kernel_layout::process::kId);
    }
    uint32_t slotBase(uint32_t process) const {
        return read32(process + kernel_layout::process::kMemoryBase);
    }
    uint32_t tableIndex(uint32_t process) const {
        return read8(process + kernel_layout::process::kSlot);
    }
    // Space for kernel-kept data (texts, records) in the process's own slot.
    uint32_t allocateInProcessData(uint32_t process, uint32_t size);

    // ---- threads ----
    uint32_t createThread(uint32_t process, const ThreadSpec& spec);
    bool removeThread(uint32_t thread);
    std::vector<uint32_t> threadsOf(uint32_t process) const;
    uint32_t threadById(uint32_t id) const;
    uint32_t threadId(uint32_t thread) const { return read32(thread + kernel_layout::thread::kId); }
    void setThreadLoad(uint32_t thread, uint16_t kernelPermille, uint16_t userPermille);
    // A thread's run state (kernel_layout::RunState), blocked with a wait or not.
    void SetThreadState(uint32_t thread, uint8_t runState, bool waiting);

    // ---- handles ----
    // A new handle record for `object`, owned by `owner` (a process object;
    // 0 for the kernel's own), with a reference count of 1.
    uint32_t createHandle(HandleClass kind, uint32_t object, uint32_t owner, uint32_t info = 0);
    // The record of a handle (pseudo-handles through the data page), 0 when invalid.
    uint32_t recordOf(uint32_t handle) const;
    // The handle's object when its type matches, else 0.
    uint32_t objectOf(uint32_t handle, kernel_layout::ObjectType type) const;
    // Gives `process` one more reference to the handle.
    bool addReference(uint32_t handle, uint32_t process);
    // Drops one reference of `process`; the record goes when no reference is
    // left, and an event, mutex, semaphore or mapping object with it.
    bool closeHandle(uint32_t handle, uint32_t process);
    uint32_t classRecord(HandleClass kind) const;
    size_t handleCount() const { return m_handleRecords; }

    // ---- the running thread, as the data page shows it ----
    void setCurrent(uint32_t process, uint32_t thread);
    uint32_t currentProcess() const { return read32(kernel_layout::kCurrentProcess); }

    // ---- time ----
    uint32_t tickCount() const;
    // Milliseconds of device time since the kernel started (the tick count
    // less the uptime it booted with), without wrapping.
    uint64_t DeviceTimeMs() const;
    uint64_t fileTimeNow() const;
    // Adds the time elapsed since the last call to every thread's kernel and
    // user time, by its load.
    void accrueThreadTimes();

    // ---- kernel objects ----
    uint32_t
    createName(const std::u16string& text); // name structure in the kernel heap, 0 for empty
    uint32_t createText(const std::u16string& text); // NUL-terminated text in the kernel heap
    uint32_t createEvent(const std::u16string& name, bool manualReset, bool signalled);
    uint32_t createMutex(const std::u16string& name, uint32_t ownerThread, uint16_t lockCount);
    uint32_t createSemaphore(const std::u16string& name, uint32_t count, uint32_t maximum);
    uint32_t createApiSet(const char (&tag)[5]);
    uint32_t createFileMapping(const std::u16string& name, uint32_t base, uint32_t length,
                               uint32_t fileHandle, uint32_t fileLength);
    // The critical-section record for the user's critical section at
    // `userSection`, owned by the process at `ownerIndex`; newest first in the list.
    uint32_t createCriticalSection(uint32_t userSection, uint8_t ownerIndex);
    bool deleteCriticalSection(uint32_t record);
    uint32_t createDebugZones(const DebugZonesSpec& spec);

    // Device-manager records, in the slot of `deviceManager` (device.exe);
    // results are slot-relative addresses there. A device (prefix and index)
    // has one record: creating it again fills that record in again, keeping
    // the fields the new description leaves empty or zero.
    uint32_t createDevice(uint32_t deviceManager, const DeviceSpec& spec);
    uint32_t createOpenDevice(uint32_t deviceManager, uint32_t device, uint32_t ownerProcess);
    uint32_t createSocket(uint32_t deviceManager, uint32_t family, uint32_t type,
                          uint32_t protocol);
    // A file object of the object store in `owner`'s slot (slot-relative).
    uint32_t createFileObject(uint32_t owner, uint32_t objectId, const std::u16string& path);

    // ---- modules ----
    uint32_t addModule(const ModuleSpec& spec); // appended to the list
    bool removeModule(uint32_t module);
    std::vector<uint32_t> modules() const;
    uint32_t moduleByName(const std::u16string& name) const; // case-insensitive
    // Sets the reference count that the process at `tableIndex` holds (0 clears its use).
    void setModuleUse(uint32_t module, uint32_t tableIndex, uint16_t references);

    // ---- heaps (in a process's slot) ----
    struct HeapBlock {
        uint32_t size = 0;
        uint32_t flags = 1;
        uint32_t lockCount = 0;
    };
    // A heap with these blocks, linked into the process's heap list; its address.
    uint32_t createHeap(uint32_t process, bool isDefault, std::span<const HeapBlock> blocks);
    std::vector<uint32_t> heapsOf(uint32_t process) const;

private:
    void bootDataPage();
    void bootStaticArea();
    uint32_t reserveSlotData(uint32_t slotBase);
    void writeText(uint32_t address, const std::u16string& text);
    uint32_t writeProcessTexts(uint32_t process, const ProcessSpec& spec);
    uint32_t createStack(uint32_t process, const ThreadSpec& spec);
    void writeThreadContext(uint32_t thread, uint32_t process, const ThreadSpec& spec);
    void writeSummary(uint32_t address, const ImageSummary& summary);
    void linkHandle(uint32_t record);
    void unlinkHandle(uint32_t record);
    void freeHandleRecord(uint32_t record);
    void freeObjectOf(uint32_t record);
    void closeHandlesOf(uint32_t process);
    void DeleteCriticalSectionsOf(uint8_t ownerIndex);
    uint32_t allocateInSlot(uint32_t process, uint32_t size);
    uint32_t handleValueFor(uint32_t record);

    mutable std::recursive_mutex m_mutex;
    AddressSpace& m_memory;
    KernelConfig m_config;
    TimeSource& m_clock;
    KernelHeap m_heap;
    uint64_t m_bootNowMs;
    uint64_t m_lastAccrualMs;
    size_t m_handleRecords = 0;
    std::map<uint32_t, uint8_t> m_recordReuse; // reuse counters of handle records
    struct Load {
        uint16_t kernelPermille;
        uint16_t userPermille;
        uint32_t kernelCarry; // sub-millisecond remainders, in 1/1000 ms
        uint32_t userCarry;
    };
    std::map<uint32_t, Load> m_loads;              // per thread object
    std::map<uint32_t, uint32_t> m_processDataTop; // per process: next free byte of its data area
    std::map<std::pair<uint32_t, std::u16string>, uint32_t>
        m_deviceRecords; // (manager, "COM1") -> record
    struct SlotBlock {
        uint32_t top = 0;
        uint32_t end = 0;
    };
    std::map<uint32_t, SlotBlock> m_slotBlocks; // per process: block for in-slot records
};

} // namespace kinglet::emulator
