/*
 * Builds a snapshot of the kernel's processes, threads, modules and heaps as one flat block of
 * bytes. buildKernelSnapshot chooses the parts from the flags, SnapshotWriter gathers their
 * entries in one vector per kind, and finish lays them out behind a header. The header gives each
 * list's count and its offset from the start of the block, so the block holds no pointers into
 * itself and can be copied elsewhere.
 */
#include "kinglet/emulator/core/kernel_snapshot.h"

#include "ceapi/snapshot.h"
#include "ceapi/toolhelp.h"
#include "kinglet/emulator/core/device_text.h"
#include "kinglet/emulator/core/heap_blocks.h"
#include "kinglet/emulator/memory/slots.h"

#include <cstring>

namespace kinglet::device {

namespace kl = emulator::kernel_layout;

namespace {

// The gathering methods append to the vectors and finish turns them into the block, so finish must
// come last. modules may be called for several processes in turn.
class SnapshotWriter {
public:
    explicit SnapshotWriter(emulator::Kernel& kernel) : m_kernel(kernel) {}

    void processes(bool withHeaps);
    void threads();
    void modules(uint32_t process);
    void heaps(uint32_t process);

    std::vector<uint8_t> finish(uint32_t flags, uint32_t processId);

private:
    template <class Entry> void add(std::vector<Entry>& list, const Entry& entry) {
        list.push_back(entry);
    }
    // Reads up to 259 characters, which leaves the last of the 260 units for the terminator.
    void text(char16_t (&field)[260], uint32_t address) {
        copyText(m_kernel.readText(address, 259), field, 260);
    }

    emulator::Kernel& m_kernel;
    std::vector<ceapi::ProcessEntry> m_processes;
    std::vector<ceapi::ThreadEntry> m_threads;
    std::vector<ceapi::ModuleEntry> m_modules;
    std::vector<ceapi::HeapList> m_heapLists;
    std::vector<ceapi::HeapEntry> m_heapEntries;
};

// Without heaps, defaultHeapId stays 0 and the kernel is not asked for heap lists.
void SnapshotWriter::processes(bool withHeaps) {
    for (uint32_t p : m_kernel.processes()) {
        ceapi::ProcessEntry entry{};
        entry.size = sizeof entry;
        entry.processId = m_kernel.processId(p);
        if (withHeaps) {
            const auto heapList = m_kernel.heapsOf(p);
            // The first heap in the kernel's list is reported as the default; a process without
            // heaps gets 0.
            entry.defaultHeapId = heapList.empty() ? 0 : heapList.front();
        }
        entry.threadCount = m_kernel.read32(p + kl::process::kThreadCount);
        entry.basePriority = 3;
        text(entry.exeFile, m_kernel.read32(p + kl::process::kName));
        entry.memoryBase = m_kernel.slotBase(p);
        entry.accessKey = m_kernel.read32(p + kl::process::kAccessKey);
        add(m_processes, entry);
    }
}

void SnapshotWriter::threads() {
    for (uint32_t p : m_kernel.processes()) {
        const uint32_t owner = m_kernel.processId(p);
        for (uint32_t t : m_kernel.threadsOf(p)) {
            ceapi::ThreadEntry entry{};
            entry.size = sizeof entry;
            entry.threadId = m_kernel.threadId(t);
            entry.ownerProcessId = owner;
            entry.basePriority = m_kernel.read8(t + kl::thread::kBasePriority);
            // The difference between current and base priority; it is 0 for a thread that still
            // has the equal values KernelBridge::createThread gave it.
            entry.deltaPriority = m_kernel.read8(t + kl::thread::kPriority) - entry.basePriority;
            entry.accessKey = m_kernel.read32(t + kl::thread::kAccessKey);
            entry.currentProcessId = owner;
            add(m_threads, entry);
        }
    }
}

// Adds an entry for each module that this process uses, skipping those whose count at the
// process's table index is 0.
void SnapshotWriter::modules(uint32_t process) {
    const auto& layout = m_kernel.moduleLayout();
    const uint32_t index = m_kernel.tableIndex(process);
    const uint32_t slot = m_kernel.slotBase(process);
    for (uint32_t m : m_kernel.modules()) {
        const uint16_t uses = m_kernel.read16(m + layout.referenceCounts + index * 2);
        if (uses == 0)
            continue;
        // Sums the counts of all table indexes. If this process uses a module twice and another
        // uses it once, its entry shows a processUsage of 2 and a globalUsage of 3.
        uint32_t global = 0;
        for (uint32_t i = 0; i < kl::kProcessTableEntries; ++i)
            global += m_kernel.read16(m + layout.referenceCounts + i * 2);
        ceapi::ModuleEntry entry{};
        entry.size = sizeof entry;
        // The address of the module's record serves as its id, and below as its handle too.
        entry.moduleId = m;
        entry.processId = m_kernel.processId(process);
        entry.globalUsage = global;
        entry.processUsage = uses;
        // The process's slot is passed along because the bridge stores module bases without slot
        // bits.
        entry.baseAddress = emulator::resolveSlotAlias(m_kernel.read32(m + layout.base), slot);
        entry.baseSize = m_kernel.read32(m + layout.virtualSize);
        entry.module = m;
        text(entry.moduleName, m_kernel.read32(m + layout.name));
        text(entry.exePath, m_kernel.read32(m + layout.path));
        add(m_modules, entry);
    }
}

// Adds one list entry for each heap and one entry for each of its blocks, used or free; heapId
// ties the blocks to their heap.
void SnapshotWriter::heaps(uint32_t process) {
    const uint32_t owner = m_kernel.processId(process);
    for (uint32_t heap : m_kernel.heapsOf(process)) {
        ceapi::HeapList list{};
        list.size = sizeof list;
        list.processId = owner;
        list.heapId = heap;
        list.flags = (m_kernel.read32(heap + kl::heap::kFlags) & kl::heap::kDefaultHeap)
                         ? ceapi::kHeapListDefault
                         : 0;
        add(m_heapLists, list);
        forEachHeapBlock(m_kernel, heap, [&](const HeapBlockView& block) {
            ceapi::HeapEntry entry{};
            entry.size = sizeof entry;
            entry.handle = block.handle;
            // The address of the data, not of the header, which is also what allocateHeapBlock
            // returns.
            entry.address = block.header + kl::heap_block::kHeaderSize;
            entry.blockSize = block.size;
            entry.flags = block.flags;
            entry.lockCount = block.lockCount;
            entry.processId = owner;
            entry.heapId = heap;
            add(m_heapEntries, entry);
            return true;
        });
    }
}

// Appends one list to the block and notes its count and offset. The offset is the block's size
// before it grows: three processes put the thread list at the header size plus three process
// entries. An empty list still gets an offset, but nothing is copied, since its data pointer may
// be null.
template <class Entry>
void place(std::vector<uint8_t>& block, ceapi::SnapshotList& list,
           const std::vector<Entry>& entries) {
    list.count = static_cast<uint32_t>(entries.size());
    list.offset = static_cast<uint32_t>(block.size());
    list.cursor = 0;
    const size_t bytes = entries.size() * sizeof(Entry);
    block.resize(block.size() + bytes);
    if (bytes)
        std::memcpy(block.data() + list.offset, entries.data(), bytes);
}

std::vector<uint8_t> SnapshotWriter::finish(uint32_t flags, uint32_t processId) {
    ceapi::SnapshotHeader header{};
    header.signature = ceapi::kSnapshotSignature;
    header.flags = flags;
    header.processId = processId;
    // Reserves room for the header, so that offsets already count it.
    std::vector<uint8_t> block(sizeof header);
    place(block, header.processes, m_processes);
    place(block, header.threads, m_threads);
    place(block, header.modules, m_modules);
    place(block, header.heapLists, m_heapLists);
    place(block, header.heapEntries, m_heapEntries);
    header.totalSize = static_cast<uint32_t>(block.size());
    // The header is copied in last, because place fills its lists and the total size is known only
    // now. It is kept outside the block until then, since growing the vector can move its storage.
    std::memcpy(block.data(), &header, sizeof header);
    return block;
}

} // namespace

std::vector<uint8_t> buildKernelSnapshot(emulator::Kernel& kernel, uint32_t flags,
                                         uint32_t processId) {
    // May be 0 here, which matters only to the parts that describe a single process.
    const uint32_t process = kernel.processById(processId);
    const bool allModules = flags & ceapi::kSnapAllModules;
    // Heaps need the process, and so do modules unless all modules are wanted; a snapshot of only
    // processes or threads works with any id.
    const bool needsProcess =
        (flags & (ceapi::kSnapHeapList)) || ((flags & ceapi::kSnapModule) && !allModules);
    // An empty result means failure; a successful snapshot holds at least the header, even when
    // its lists are empty.
    if (needsProcess && !process)
        return {};
    SnapshotWriter writer(kernel);
    if (flags & ceapi::kSnapProcess)
        writer.processes(!(flags & ceapi::kSnapNoHeaps));
    if (flags & ceapi::kSnapThread)
        writer.threads();
    if (flags & ceapi::kSnapModule) {
        // A module used by two processes is listed twice, once with each process's id, count and
        // base address.
        if (allModules)
            for (uint32_t p : kernel.processes())
                writer.modules(p);
        else
            writer.modules(process);
    }
    if (flags & ceapi::kSnapHeapList)
        writer.heaps(process);
    return writer.finish(flags, processId);
}

} // namespace kinglet::device
