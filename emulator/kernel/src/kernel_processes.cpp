// Processes and threads: the process table, each process's slot and its
// data area, thread objects, their stacks and contexts.
#include "kinglet/emulator/kernel/kernel.h"
#include "kinglet/emulator/memory/slots.h"

#include <algorithm>

namespace kinglet::emulator {

namespace kl = kernel_layout;

namespace {

uint32_t entryAddress(uint32_t index) {
    return kl::kProcessTableAddress + index * kl::kProcessObjectSize;
}

// Keeps stacks out of the first 64 KB of a slot.
constexpr uint32_t kStackSearchLow = 0x00010000;

} // namespace

uint32_t Kernel::processAt(uint32_t index) const {
    std::lock_guard lock(m_mutex);
    if (index >= kl::kProcessTableEntries)
        return 0;
    const uint32_t entry = entryAddress(index);
    // A table entry is in use exactly when its memory base is nonzero. createProcess sets that
    // field and removeProcess clears it with the rest of the entry.
    return read32(entry + kl::process::kMemoryBase) ? entry : 0;
}

std::vector<uint32_t> Kernel::processes() const {
    std::lock_guard lock(m_mutex);
    std::vector<uint32_t> found;
    for (uint32_t i = 0; i < kl::kProcessTableEntries; ++i)
        if (uint32_t p = processAt(i))
            found.push_back(p);
    return found;
}

uint32_t Kernel::processById(uint32_t id) const {
    return objectOf(id, kl::kTypeProcess);
}
uint32_t Kernel::threadById(uint32_t id) const {
    return objectOf(id, kl::kTypeThread);
}

void Kernel::writeSummary(uint32_t address, const ImageSummary& s) {
    namespace is = kl::image_summary;
    write16(address + is::kSectionCount, s.sectionCount);
    write8(address + is::kOsMajor, s.osMajor);
    write8(address + is::kOsMinor, s.osMinor);
    write32(address + is::kStackMax, s.stackMax);
    write32(address + is::kVirtualBase, s.virtualBase);
    write32(address + is::kVirtualSize, s.virtualSize);
    write32(address + is::kSection14Address, s.section14Address);
    write32(address + is::kSection14Size, s.section14Size);
    write32(address + is::kTimeStamp, s.timeStamp);
}

// Moves a per-process mark upwards in steps of 16 bytes; single pieces are never given back.
// Returns 0 when the area is full or the process has no mark, which is the case before
// createProcess sets one and after removeProcess erases it.
uint32_t Kernel::allocateInProcessData(uint32_t process, uint32_t size) {
    std::lock_guard lock(m_mutex);
    const uint32_t rounded = (size + 15) & ~15u;
    auto top = m_processDataTop.find(process);
    if (top == m_processDataTop.end())
        return 0;
    const uint32_t end = slotBase(process) + kl::kProcessDataOffset + kl::kProcessDataSize;
    if (uint64_t{top->second} + rounded > end)
        return 0;
    const uint32_t address = top->second;
    top->second += rounded;
    return address;
}

// Records the kernel keeps in a process's slot beyond its data area (device
// manager records, file objects): taken from 64 KB blocks of the slot.
uint32_t Kernel::allocateInSlot(uint32_t process, uint32_t size) {
    const uint32_t rounded = (size + 15) & ~15u;
    // The data area is used up first. Only a request that no longer fits there goes to the extra
    // blocks, so a small record may still land in the data area after a large one did not.
    if (uint32_t inData = allocateInProcessData(process, rounded))
        return inData;
    SlotBlock& block = m_slotBlocks[process];
    if (uint64_t{block.top} + rounded > block.end) {
        const uint32_t base = slotBase(process);
        // At least 64 KB, so that one block serves many small records; a request of 0x12000 gets a
        // block of 0x20000.
        const uint32_t blockSize = std::max<uint32_t>(0x10000, (rounded + 0xFFFF) & ~0xFFFFu);
        auto fresh = m_memory.allocate(0, blockSize, kMemPrivate, kPageReadWrite, base + 0x01000000,
                                       base + kl::kProcessDataOffset);
        if (fresh.error != kErrorSuccess)
            return 0;
        // The new block replaces the current one, and whatever was left at the end of the old
        // block is no longer handed out.
        block = {fresh.address, fresh.address + blockSize};
    }
    const uint32_t address = block.top;
    block.top += rounded;
    return address;
}

uint32_t Kernel::writeProcessTexts(uint32_t process, const ProcessSpec& spec) {
    const uint32_t name =
        allocateInProcessData(process, static_cast<uint32_t>((spec.name.size() + 1) * 2));
    writeText(name, spec.name);
    write32(process + kl::process::kName, name);
    const uint32_t path =
        allocateInProcessData(process, static_cast<uint32_t>((spec.path.size() + 1) * 2));
    writeText(path, spec.path);
    write32(process + kl::process::kPath, path);
    // The command line: each piece with its NUL, then an empty piece.
    std::u16string pieces;
    for (const auto& piece : spec.commandLine) {
        pieces += piece;
        pieces.push_back(u'\0');
    }
    // The extra unit is the closing empty piece. The pieces a and b become a, NUL, b, NUL, NUL:
    // five units or 10 bytes. With no pieces a single NUL is stored.
    const uint32_t line =
        allocateInProcessData(process, static_cast<uint32_t>((pieces.size() + 1) * 2));
    m_memory.writeRaw(line, pieces.data(), pieces.size() * 2);
    write16(line + static_cast<uint32_t>(pieces.size() * 2), 0);
    write32(process + kl::process::kCommandLine, line);
    return name;
}

uint32_t Kernel::createProcess(const ProcessSpec& spec) {
    std::lock_guard lock(m_mutex);
    int index = spec.tableIndex;
    if (index < 0) {
        // A negative index asks for any free entry. The search starts at 1, so entry 0 is given
        // out only when requested by number.
        for (uint32_t i = 1; i < kl::kProcessTableEntries && index < 0; ++i)
            if (!processAt(i))
                index = static_cast<int>(i);
    }
    // Also catches a full table, where the search leaves index negative. A requested entry that is
    // already in use is refused rather than replaced.
    if (index < 0 || index >= static_cast<int>(kl::kProcessTableEntries) || processAt(index))
        return 0;
    const auto tableIndexValue = static_cast<uint32_t>(index);
    const uint32_t process = entryAddress(tableIndexValue);
    const uint32_t base = (tableIndexValue == 0 && m_config.osMajor >= 5)
                              ? kKernelProcessSlotBase
                              : processSlotBase(tableIndexValue);
    const uint32_t dataArea = base + kl::kProcessDataOffset;
    // Done before the table entry is touched, so a failure here leaves the table as it was.
    if (m_memory.allocate(dataArea, kl::kProcessDataSize, kMemPrivate, kPageReadWrite).error !=
        kErrorSuccess)
        return 0;
    const std::vector<uint8_t> zeros(kl::kProcessObjectSize, 0);
    m_memory.writeRaw(process, zeros.data(), zeros.size());
    // Must come before writeProcessTexts, whose allocations return 0 for a process without this
    // mark.
    m_processDataTop[process] = dataArea;

    namespace p = kl::process;
    write8(process + p::kSlot, static_cast<uint8_t>(tableIndexValue));
    write8(process + p::kDebugActive, spec.debugActive);
    write8(process + p::kTrust, spec.trust);
    write32(process + p::kMemoryBase, base);
    // One bit per table index: entry 3 gets 0x8. Entry 0 gets bit 0, the one createThread adds to
    // every thread's key.
    write32(process + p::kAccessKey, 1u << tableIndexValue);
    write32(process + p::kImageBase, spec.imageBase);
    write32(process + p::kTlsLow, spec.tlsLow);
    write32(process + p::kTlsHigh, spec.tlsHigh);
    write32(process + p::kDebugZones, spec.debugZones);
    write8(process + p::kFileType, spec.fileType);
    write8(process + p::kObjectStore, spec.objectStore);
    write16(process + p::kPagingMode, spec.pagingMode);
    writeSummary(process + p::kImageSummary, spec.summary);
    write32(process + p::kEntryPoint, resolveSlotAlias(spec.entryPoint, base));
    writeProcessTexts(process, spec);
    write32(process + p::kId, createHandle(HandleClass::Process, process, process));
    return process;
}

bool Kernel::removeProcess(uint32_t process) {
    std::lock_guard lock(m_mutex);
    if (!process || processAt(tableIndex(process)) != process)
        return false;
    for (uint32_t thread : threadsOf(process))
        removeThread(thread);
    closeHandlesOf(process);
    DeleteCriticalSectionsOf(static_cast<uint8_t>(tableIndex(process)));
    for (uint32_t module : modules())
        setModuleUse(module, tableIndex(process), 0);
    // Release everything in the slot.
    const uint32_t base = slotBase(process);
    for (uint64_t at = base; at < uint64_t{base} + kSlotSize;) {
        const RegionInfo region = m_memory.query(static_cast<uint32_t>(at));
        if (region.state != kMemFree &&
            (region.allocationBase | slotBaseOf(region.base)) == region.base)
            m_memory.release(region.base);
        at += region.size ? region.size : kPageSize;
    }
    const std::vector<uint8_t> zeros(kl::kProcessObjectSize, 0);
    m_memory.writeRaw(process, zeros.data(), zeros.size());
    m_processDataTop.erase(process);
    std::erase_if(m_deviceRecords,
                  [process](const auto& entry) { return entry.first.first == process; });
    m_slotBlocks.erase(process);
    return true;
}

// ---- threads ----

std::vector<uint32_t> Kernel::threadsOf(uint32_t process) const {
    std::lock_guard lock(m_mutex);
    std::vector<uint32_t> threads;
    // Follows the next pointers from the first thread, in order of creation; the cap ends the walk
    // if they form a loop.
    for (uint32_t t = read32(process + kl::process::kFirstThread); t && threads.size() < 4096;
         t = read32(t + kl::thread::kNext))
        threads.push_back(t);
    return threads;
}

// A stack as the platform makes it: reserved whole, committed at the top,
// with one guard page below the committed part. Returns its base.
uint32_t Kernel::createStack(uint32_t process, const ThreadSpec& spec) {
    // Zero also stands for failure, so createThread checks spec.stackSize to tell a thread without
    // a stack from one whose stack could not be made.
    if (spec.stackSize == 0)
        return 0;
    const uint32_t base = slotBase(process);
    auto stack = m_memory.reserve(0, spec.stackSize, kMemPrivate, kPageNoAccess,
                                  base + kStackSearchLow, base + kl::kProcessDataOffset);
    if (stack.error != kErrorSuccess)
        return 0;
    const uint32_t size = (spec.stackSize + kPageSize - 1) & ~(kPageSize - 1);
    // At least one page and at most the whole stack.
    const uint32_t committed =
        std::min<uint32_t>(std::max<uint32_t>(spec.stackCommitted, kPageSize), size);
    const uint32_t top = stack.address + size;
    m_memory.commit(top - committed, committed, kPageReadWrite);
    // Skipped when no full page is left below the committed part. With 4 KB pages, a 0x10000 stack
    // with 0x2000 committed has its top part at offset 0xE000 and the guard page at 0xD000.
    if (committed + kPageSize <= size)
        m_memory.commit(top - committed - kPageSize, kPageSize, kPageReadWrite | kPageGuard);
    return stack.address;
}

void Kernel::writeThreadContext(uint32_t thread, uint32_t process, const ThreadSpec& spec) {
    std::array<uint32_t, 17> context{};
    // A context given by the caller is taken whole; otherwise a plausible one is built from the
    // thread's stack and start address.
    if (spec.context) {
        context = *spec.context;
    } else {
        const uint32_t stackTop =
            read32(thread + kl::thread::kStackBase) + read32(thread + kl::thread::kStackSize);
        const uint32_t start = resolveSlotAlias(spec.startAddress, slotBase(process));
        // r0 to r3 are 0 and the others get distinct values, from 0x40 in r4 to 0xC0 in r12.
        for (uint32_t r = 0; r < 13; ++r)
            context[r] = r < 4 ? 0 : 0x10 * r;
        // createThread puts the storage words 0x100 below the top, so this leaves 0x80 bytes
        // between them and Sp. A thread without a stack gets 0.
        context[13] = stackTop ? stackTop - 0x180 : 0; // Sp, below the storage words
        context[14] = start + 0x40;                    // Lr
        context[15] = start + 0x10;                    // Pc
        context[16] = spec.kernelMode ? 0x1F : 0x10;   // Psr: system or user mode
    }
    // kContextSize must not exceed the 68 bytes of the 17-word array.
    m_memory.writeRaw(thread + kl::thread::kContext, context.data(), kl::thread::kContextSize);
}

uint32_t Kernel::createThread(uint32_t process, const ThreadSpec& spec) {
    std::lock_guard lock(m_mutex);
    if (!process || processAt(tableIndex(process)) != process)
        return 0;
    const uint32_t thread = m_heap.allocate(kl::thread::kSize);
    if (!thread)
        return 0;
    namespace t = kl::thread;
    const uint32_t stackBase = createStack(process, spec);
    // No field has been written or linked yet, so freeing the object undoes everything.
    if (spec.stackSize && !stackBase) {
        m_heap.free(thread);
        return 0;
    }
    // The same page rounding as in createStack; the storage address and the initial Sp are both
    // computed from this size.
    const uint32_t stackSize =
        stackBase ? ((spec.stackSize + kPageSize - 1) & ~(kPageSize - 1)) : 0;
    // Masked so that stray bits in the given run state cannot reach the other fields of the word,
    // such as the kernel mode bit.
    write16(thread + t::kInfo, static_cast<uint16_t>((spec.runState & t::kRunStateMask) |
                                                     (spec.kernelMode ? t::kKernelModeBit : 0)));
    write8(thread + t::kSuspendCount, spec.suspendCount);
    write8(thread + t::kWaitState, spec.waitState);
    write32(thread + t::kOwner, process);
    write8(thread + t::kPriority, spec.priority);
    write8(thread + t::kBasePriority, spec.basePriority);
    // A thread may always use its own process's slot and the kernel's (which
    // holds the execute-in-place libraries).
    write32(thread + t::kAccessKey, read32(process + kl::process::kAccessKey) | 1u);
    write32(thread + t::kStackBase, stackBase);
    write32(thread + t::kStackSize, stackSize);
    const uint32_t tls = stackBase ? stackBase + stackSize - 0x100 : 0;
    write32(thread + t::kTls, tls);
    write32(thread + t::kTlsNonSecure, tls);
    // The second storage area comes from the kernel heap rather than the stack, so removeThread
    // has to free it separately.
    write32(thread + t::kTlsSecure, m_heap.allocate(0x100));
    write32(thread + t::kLastError, spec.lastError);
    const uint64_t created = fileTimeNow();
    m_memory.writeRaw(thread + t::kCreationTime, &created, 8);
    write32(thread + t::kStartAddress, spec.startAddress);
    write32(thread + t::kKernelTime, spec.kernelTimeMs);
    write32(thread + t::kUserTime, spec.userTimeMs);
    // Reads the stack base and size back from the thread object, so it must follow the writes
    // above.
    writeThreadContext(thread, process, spec);
    write32(thread + t::kId, createHandle(HandleClass::Thread, thread, process));

    // Append to the process's thread list; the first thread is its main thread.
    const auto existing = threadsOf(process);
    if (existing.empty()) {
        write32(process + kl::process::kFirstThread, thread);
        write32(process + kl::process::kMainThread, thread);
    } else {
        write32(existing.back() + t::kNext, thread);
        write32(thread + t::kPrevious, existing.back());
    }
    write32(process + kl::process::kThreadCount, static_cast<uint32_t>(existing.size() + 1));
    // With both loads at 0, no load is set for the thread.
    if (spec.kernelLoadPermille || spec.userLoadPermille)
        setThreadLoad(thread, spec.kernelLoadPermille, spec.userLoadPermille);
    return thread;
}

bool Kernel::removeThread(uint32_t thread) {
    std::lock_guard lock(m_mutex);
    namespace t = kl::thread;
    const uint32_t process = read32(thread + t::kOwner);
    const uint32_t record = recordOf(threadId(thread));
    // The thread's handle record must still point back at this object. That rejects a thread
    // already removed or an id whose record now belongs to something else.
    if (!process || !record || read32(record + kl::handle::kObject) != thread)
        return false;
    const uint32_t next = read32(thread + t::kNext);
    const uint32_t previous = read32(thread + t::kPrevious);
    if (previous)
        write32(previous + t::kNext, next);
    else
        write32(process + kl::process::kFirstThread, next);
    if (next)
        write32(next + t::kPrevious, previous);
    // The main thread field is cleared, not passed on to another thread. createThread fills it
    // again only once the list is empty.
    if (read32(process + kl::process::kMainThread) == thread)
        write32(process + kl::process::kMainThread, 0);
    write32(process + kl::process::kThreadCount, read32(process + kl::process::kThreadCount) - 1);
    freeHandleRecord(record);
    if (const uint32_t stack = read32(thread + t::kStackBase))
        m_memory.release(stack);
    if (const uint32_t secure = read32(thread + t::kTlsSecure))
        m_heap.free(secure);
    // The current-thread word must not keep pointing at an object about to be freed.
    if (read32(kl::kCurrentThread) == thread)
        write32(kl::kCurrentThread, 0);
    m_loads.erase(thread);
    // Freed last, since the list links, stack base and secure storage address are all read from
    // the object.
    m_heap.free(thread);
    return true;
}

} // namespace kinglet::emulator
