/*
 * Implements KernelPort on the emulated kernel: requests for processes, threads and modules become
 * kernel records and mapped images, and the caller gets back ids and addresses within the
 * process's slot. Public methods that look up or change records hold the kernel's mutex
 * throughout, and the private helpers expect it to be held. Module use is counted separately for
 * each process, by its table index. Modules added by addModule are also remembered in m_loaded, so
 * that they can leave the kernel's list once no process uses them.
 */
#include "kinglet/emulator/core/kernel_bridge.h"

#include "ceapi/toolhelp.h"
#include "ceapi/types.h"
#include "kinglet/emulator/memory/slots.h"

#include <set>

namespace kinglet::device {

namespace kl = emulator::kernel_layout;
using emulator::kErrorSuccess;

namespace {

constexpr uint32_t kImageBase = 0x00010000;        // slot-relative, where executables go
constexpr uint32_t kLibrarySearchLow = 0x01000000; // slot-relative range for libraries
constexpr uint32_t kCoreLibraryBase = 0x01F00000;
constexpr uint32_t kCoreLibrarySize = 0x00080000;
constexpr uint32_t kDefaultHeapRoom = 0xF000; // one free block for the default heap

// Takes what follows the last backslash: \windows\app.exe gives app.exe, and a path without a
// backslash is returned whole.
std::u16string fileNameOf(const std::u16string& path) {
    const size_t cut = path.find_last_of(u'\\');
    return cut == std::u16string::npos ? path : path.substr(cut + 1);
}

class KernelBridge final : public KernelPort {
public:
    explicit KernelBridge(emulator::Kernel& kernel) : m_kernel(kernel) {}

    uint32_t osMajor() const override { return m_kernel.osMajor(); }

    // An id that matches no process gives an empty path.
    std::u16string processPath(uint32_t processId) override {
        std::lock_guard lock(m_kernel.mutex());
        const uint32_t process = m_kernel.processById(processId);
        if (!process)
            return {};
        return m_kernel.readText(m_kernel.read32(process + kl::process::kPath), 260);
    }

    // The steps depend on each other: the process record supplies the slot, the image is mapped
    // into that slot, and the main thread is made only if the image is there. The core library and
    // the default heap follow once nothing needs undoing. On failure the result carries an error
    // and no ids.
    ProcessPlacement createProcess(const NewProcess& request) override {
        std::lock_guard lock(m_kernel.mutex());
        ProcessPlacement placed;
        emulator::ProcessSpec spec;
        spec.name = fileNameOf(request.path);
        spec.path = request.path;
        if (!request.commandLine.empty())
            spec.commandLine.push_back(request.commandLine);
        // The base and entry point in the record are relative to the slot; an entry offset of
        // 0x1000 gives 0x11000.
        spec.imageBase = kImageBase;
        spec.entryPoint = kImageBase + request.entryOffset;
        spec.summary.osMajor = static_cast<uint8_t>(m_kernel.osMajor());
        spec.summary.osMinor = static_cast<uint8_t>(m_kernel.config().osMinor);
        spec.summary.virtualBase = kImageBase;
        spec.summary.virtualSize = request.imageSize;
        spec.summary.stackMax = 0x10000;
        spec.fileType = 1;
        spec.objectStore = 1;
        const uint32_t process = m_kernel.createProcess(spec);
        if (!process) {
            placed.error = ceapi::error::kNotEnoughMemory;
            return placed;
        }
        const uint32_t slot = m_kernel.slotBase(process);
        // The slot base and the relative address share no bits, so OR adds them: a slot at
        // 0x04000000 puts the image at 0x04010000.
        auto image = m_kernel.memory().allocate(slot | kImageBase, request.imageSize,
                                                emulator::kMemImage, emulator::kPageExecuteRead);
        emulator::ThreadSpec main;
        main.startAddress = kImageBase + request.entryOffset;
        main.suspendCount = request.suspended ? 1 : 0;
        // A failed image mapping leaves thread at 0, so the one check below covers both failures
        // and removes the process again.
        const uint32_t thread =
            image.error == kErrorSuccess ? m_kernel.createThread(process, main) : 0;
        if (!thread) {
            m_kernel.removeProcess(process);
            placed.error = ceapi::error::kNotEnoughMemory;
            return placed;
        }
        useCoreLibrary(process);
        const emulator::Kernel::HeapBlock room{kDefaultHeapRoom, ceapi::kHeapEntryFree, 0};
        m_kernel.createHeap(process, true, std::span(&room, 1));
        // Callers get ids rather than record addresses; the other methods look the record up again
        // from the id under the lock.
        placed.processId = m_kernel.processId(process);
        placed.mainThreadId = m_kernel.threadId(thread);
        placed.slotBase = slot;
        placed.accessKey = m_kernel.read32(process + kl::process::kAccessKey);
        placed.imageBase = slot | kImageBase;
        return placed;
    }

    // Returns the new thread's id, or 0 if the process is unknown or the kernel cannot create the
    // thread.
    uint32_t createThread(uint32_t processId, uint32_t startAddress, int priority,
                          bool suspended) override {
        std::lock_guard lock(m_kernel.mutex());
        const uint32_t process = m_kernel.processById(processId);
        if (!process)
            return 0;
        emulator::ThreadSpec spec;
        // A start address of 0 means the base of the executable's image.
        spec.startAddress = startAddress ? startAddress : kImageBase;
        // Current and base priority start out equal, cut to the 8 bits that the record holds.
        spec.priority = spec.basePriority = static_cast<uint8_t>(priority);
        spec.suspendCount = suspended ? 1 : 0;
        const uint32_t thread = m_kernel.createThread(process, spec);
        return thread ? m_kernel.threadId(thread) : 0;
    }

    // The exit code is not recorded for a thread, and an unknown id is ignored.
    void endThread(uint32_t threadId, uint32_t) override {
        std::lock_guard lock(m_kernel.mutex());
        if (const uint32_t thread = m_kernel.threadById(threadId))
            m_kernel.removeThread(thread);
    }

    void endProcess(uint32_t processId, uint32_t exitCode) override {
        std::lock_guard lock(m_kernel.mutex());
        const uint32_t process = m_kernel.processById(processId);
        if (!process)
            return;
        // Written while the record still exists; after removeProcess the address must not be used.
        m_kernel.write32(process + kl::process::kExitCode, exitCode);
        m_kernel.removeProcess(process);
        // Comes after the removal, so that modules which the process was the last to use can be
        // dropped.
        dropUnusedModules();
    }

    // Handles three cases. A module new to the device gets an image and a record; one that is
    // listed but unused by this process has its image requested at the same base in this slot; one
    // that the process already uses only gains a count. A second load by the same process thus
    // takes its count from 1 to 2 and maps nothing.
    ModulePlacement addModule(const NewModule& request) override {
        std::lock_guard lock(m_kernel.mutex());
        ModulePlacement placed;
        const uint32_t process = m_kernel.processById(request.processId);
        if (!process) {
            placed.error = ceapi::error::kInvalidHandle;
            return placed;
        }
        const uint32_t slot = m_kernel.slotBase(process);
        const std::u16string name = fileNameOf(request.path);
        // Modules are matched by file name alone, so a second path with the same file name yields
        // the module already listed.
        uint32_t module = m_kernel.moduleByName(name);
        if (!module) {
            // Address 0 leaves the choice to the allocator, within this slot's range from
            // kLibrarySearchLow to kProcessDataOffset.
            auto image = m_kernel.memory().allocate(
                0, request.imageSize, emulator::kMemImage, emulator::kPageExecuteRead,
                slot | kLibrarySearchLow, slot | kl::kProcessDataOffset);
            if (image.error != kErrorSuccess) {
                placed.error = image.error;
                return placed;
            }
            emulator::ModuleSpec spec;
            spec.name = name;
            spec.path = request.path;
            // Kept without slot bits, because each process sees the module in its own slot: base
            // 0x01200000 in a slot at 0x04000000 is 0x05200000.
            spec.base = image.address & emulator::kSlotMask;
            spec.entryPoint = spec.base;
            spec.summary.osMajor = static_cast<uint8_t>(m_kernel.osMajor());
            spec.summary.osMinor = static_cast<uint8_t>(m_kernel.config().osMinor);
            spec.summary.virtualBase = spec.base;
            spec.summary.virtualSize = request.imageSize;
            spec.fileType = 1;
            spec.objectStore = 1;
            module = m_kernel.addModule(spec);
            if (!module) {
                // Without a record nothing would refer to the image later, so it is given back
                // here.
                m_kernel.memory().release(image.address);
                placed.error = ceapi::error::kNotEnoughMemory;
                return placed;
            }
            // Only modules added here are remembered, which keeps dropUnusedModules away from all
            // others.
            m_loaded.insert(module);
        } else if (references(module, m_kernel.tableIndex(process)) == 0) {
            // The module's image at its base in this process too.
            m_kernel.memory().allocate(slot | moduleBase(module), moduleSize(module),
                                       emulator::kMemImage, emulator::kPageExecuteRead);
        }
        const uint32_t index = m_kernel.tableIndex(process);
        m_kernel.setModuleUse(module, index, static_cast<uint16_t>(references(module, index) + 1));
        placed.module = module;
        placed.base = slot | moduleBase(module);
        return placed;
    }

    // Takes one use away from the process and, with the last one, the image in its slot. Unknown
    // processes or modules and a count that is already 0 are ignored.
    void releaseModule(uint32_t processId, uint32_t module) override {
        std::lock_guard lock(m_kernel.mutex());
        const uint32_t process = m_kernel.processById(processId);
        // The module value is used as a record address below, so it must first be found in the
        // kernel's list.
        if (!process || !isModule(module))
            return;
        const uint32_t index = m_kernel.tableIndex(process);
        const uint16_t count = references(module, index);
        if (count == 0)
            return;
        m_kernel.setModuleUse(module, index, static_cast<uint16_t>(count - 1));
        // The process still uses the module, so its image has to stay.
        if (count > 1)
            return;
        const uint32_t image = m_kernel.slotBase(process) | moduleBase(module);
        // Releases only an allocation that starts exactly at the module's base; a module that was
        // counted without mapping an image, as useCoreLibrary does, has none.
        if (m_kernel.memory().query(image).allocationBase == image)
            m_kernel.memory().release(image);
        dropUnusedModules();
    }

    uint32_t coreLibraryModule(uint32_t processId) override {
        std::lock_guard lock(m_kernel.mutex());
        const uint32_t process = m_kernel.processById(processId);
        return process ? useCoreLibrary(process) : 0;
    }

private:
    // The record holds one 16-bit count for each process table index, so index 3 is read 6 bytes
    // into the array.
    uint16_t references(uint32_t module, uint32_t index) const {
        return m_kernel.read16(module + m_kernel.moduleLayout().referenceCounts + index * 2);
    }
    // The mask removes slot bits, so callers can OR the result with the slot of any process.
    uint32_t moduleBase(uint32_t module) const {
        return m_kernel.read32(module + m_kernel.moduleLayout().base) & emulator::kSlotMask;
    }
    uint32_t moduleSize(uint32_t module) const {
        return m_kernel.read32(module + m_kernel.moduleLayout().virtualSize);
    }
    bool isModule(uint32_t module) const {
        for (uint32_t m : m_kernel.modules())
            if (m == module)
                return true;
        return false;
    }

    // The built-in core library: listed once for the device, used by every process.
    uint32_t useCoreLibrary(uint32_t process) {
        uint32_t module = m_kernel.moduleByName(u"coredll.dll");
        if (!module) {
            emulator::ModuleSpec spec;
            spec.name = u"coredll.dll";
            spec.path = u"\\windows\\coredll.dll";
            spec.base = kCoreLibraryBase;
            spec.entryPoint = kCoreLibraryBase;
            spec.summary.osMajor = static_cast<uint8_t>(m_kernel.osMajor());
            spec.summary.osMinor = static_cast<uint8_t>(m_kernel.config().osMinor);
            spec.summary.virtualBase = kCoreLibraryBase;
            spec.summary.virtualSize = kCoreLibrarySize;
            module = m_kernel.addModule(spec);
            if (!module)
                return 0;
        }
        const uint32_t index = m_kernel.tableIndex(process);
        // Set to 1 only from 0, so asking for the core library repeatedly does not raise the
        // count.
        if (references(module, index) == 0)
            m_kernel.setModuleUse(module, index, 1);
        return module;
    }

    // Libraries that the loader listed leave the list when no process uses
    // them any more; the profile's own modules stay.
    void dropUnusedModules() {
        for (auto it = m_loaded.begin(); it != m_loaded.end();) {
            if (m_kernel.read32(*it + m_kernel.moduleLayout().inUse) == 0) {
                m_kernel.removeModule(*it);
                // erase returns the next element, since the erased iterator can no longer be
                // advanced.
                it = m_loaded.erase(it);
            } else {
                ++it;
            }
        }
    }

    emulator::Kernel& m_kernel;
    // Record addresses of modules added by addModule; guarded by the kernel's mutex.
    std::set<uint32_t> m_loaded;
};

} // namespace

// The bridge keeps a reference, so the kernel must outlive it.
std::unique_ptr<KernelPort> makeKernelBridge(emulator::Kernel& kernel) {
    return std::make_unique<KernelBridge>(kernel);
}

} // namespace kinglet::device
