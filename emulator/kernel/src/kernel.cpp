#include "kinglet/emulator/kernel/kernel.h"

#include "kinglet/emulator/memory/slots.h"

#include <stdexcept>

namespace kinglet::emulator {

namespace kl = kernel_layout;

namespace {

// The tag has a fifth byte for the literal's NUL, but only four characters are copied into
// emulated memory. classRecord indexes by HandleClass, so a reordered table would give handles the
// wrong type.
struct ClassInfo {
    char tag[5];
    uint8_t type;
};
// In HandleClass order.
constexpr ClassInfo kClasses[kHandleClassCount] = {
    {"THRD", kl::kTypeThread},      {"PROC", kl::kTypeProcess}, {"EVNT", kl::kTypeEvent},
    {"MUTX", kl::kTypeMutex},       {"APIS", kl::kTypeApiSet},  {"W32D", kl::kTypeFile},
    {"PFSD", kl::kTypeFile},        {"SOCK", kl::kTypeSocket},  {"SEMP", kl::kTypeSemaphore},
    {"FMAP", kl::kTypeFileMapping},
};

} // namespace

// The comma expression reserves the static area before m_heap is constructed. Members are
// initialised in declaration order, so m_memory has to be declared ahead of m_heap, and
// m_bootNowMs ahead of m_lastAccrualMs.
Kernel::Kernel(AddressSpace& memory, const KernelConfig& config, TimeSource& clock)
    : m_memory(memory), m_config(config), m_clock(clock),
      m_heap((bootStaticArea(), memory), kl::kKernelHeap, kl::kKernelHeapEnd),
      m_bootNowMs(clock.nowMs()), m_lastAccrualMs(m_bootNowMs) {
    if (config.osMajor != 4 && config.osMajor != 5)
        throw std::invalid_argument("the kernel knows the OS 4 and OS 5 layouts only");
    bootDataPage();
}

// Runs before the heap is built (from the member initialiser), so it uses
// m_memory only.
void Kernel::bootStaticArea() {
    if (m_memory.allocate(kl::kStaticArea, kl::kStaticAreaSize, kMemPrivate, kPageReadWrite)
            .error != kErrorSuccess)
        throw std::runtime_error("kernel static area is not free");
    // Handle values 0 to 3 would find the area's first bytes: make them invalid.
    m_memory.writeWord(kl::kStaticArea + kl::handle::kValue, 0xFFFFFFFF);
    // The ring's head: a record that no handle value finds.
    const uint32_t head = kl::kHandleRingHead;
    // An empty ring is the head linked to itself, so linkHandle and unlinkHandle need no case for
    // a missing neighbour.
    m_memory.writeWord(head + kl::handle::kNext, head);
    m_memory.writeWord(head + kl::handle::kPrevious, head);
    // The lookup for handle 1 masks down to the start of the static area, not to this record, so
    // the stored value can't match.
    m_memory.writeWord(head + kl::handle::kValue, 1);
    for (size_t i = 0; i < kHandleClassCount; ++i) {
        const uint32_t record =
            kl::kClassRecords + static_cast<uint32_t>(i) * kl::class_record::kSize;
        // The type byte sits at offset 5, after the four tag characters and one byte that is left
        // alone.
        m_memory.writeRaw(record + kl::class_record::kTag, kClasses[i].tag, 4);
        m_memory.writeRaw(record + kl::class_record::kType, &kClasses[i].type, 1);
    }
}

void Kernel::bootDataPage() {
    if (m_memory.allocate(kl::kDataPage, kPageSize, kMemPrivate, kPageReadWrite).error !=
            kErrorSuccess ||
        m_memory.allocate(kl::kPageTable, kl::kPageTableSize, kMemPrivate, kPageReadWrite).error !=
            kErrorSuccess)
        throw std::runtime_error("kernel data page or page table is not free");
    // The table's range has to be allocated before its address is handed over.
    m_memory.setPageTableAddress(kl::kPageTable);
    write32(kl::kProcessTable, kl::kProcessTableAddress);
    write32(kl::kHandleBase, kl::kHandleBaseValue);
    write32(kl::kPageSizeField, kPageSize);
    write32(kl::kPageFrameShift, kPageShift);
    write32(kl::kModuleListHead, 0);
    write32(kl::kKernelReturnAddress, m_config.kernelReturnAddress);
    // A configured count of 0 means that the count follows from the RAM size: 64 MB in 4096-byte
    // pages gives 16384.
    write32(kl::kPhysicalPageCount,
            m_config.physicalPages ? m_config.physicalPages : m_memory.ram().size() / kPageSize);
}

// ---- raw field access ----

uint8_t Kernel::read8(uint32_t address) const {
    uint8_t value = 0;
    m_memory.readRaw(address, &value, 1);
    return value;
}
uint16_t Kernel::read16(uint32_t address) const {
    uint16_t value = 0;
    m_memory.readRaw(address, &value, 2);
    return value;
}
uint32_t Kernel::read32(uint32_t address) const {
    return m_memory.readWord(address);
}
void Kernel::write8(uint32_t address, uint8_t value) {
    m_memory.writeRaw(address, &value, 1);
}
void Kernel::write16(uint32_t address, uint16_t value) {
    m_memory.writeRaw(address, &value, 2);
}
void Kernel::write32(uint32_t address, uint32_t value) {
    m_memory.writeWord(address, value);
}

// Stops at a NUL, at maxUnits or at the first unit that can't be read, and returns what it has so
// far. An unreadable address therefore looks the same as an empty text.
std::u16string Kernel::readText(uint32_t address, size_t maxUnits) const {
    std::lock_guard lock(m_mutex);
    std::u16string text;
    for (size_t i = 0; i < maxUnits; ++i) {
        char16_t unit = 0;
        if (!m_memory.readRaw(address + static_cast<uint32_t>(i * 2), &unit, 2) || unit == 0)
            break;
        text.push_back(unit);
    }
    return text;
}

// Writes the terminating NUL too, so the target needs room for size + 1 units.
void Kernel::writeText(uint32_t address, const std::u16string& text) {
    m_memory.writeRaw(address, text.c_str(), (text.size() + 1) * 2);
}

uint32_t Kernel::createText(const std::u16string& text) {
    std::lock_guard lock(m_mutex);
    const uint32_t address = m_heap.allocate(static_cast<uint32_t>((text.size() + 1) * 2));
    if (address)
        writeText(address, text);
    return address;
}

// Returns the start of the name structure, not of its text, which follows the pool word. "abc"
// takes 2 + 4 * 2 = 10 bytes, and the pool word stays 0 because heap blocks come zero-filled. A
// result of 0 means either an empty name or a full heap.
uint32_t Kernel::createName(const std::u16string& text) {
    std::lock_guard lock(m_mutex);
    if (text.empty())
        return 0;
    const uint32_t address =
        m_heap.allocate(static_cast<uint32_t>(kl::kNameText + (text.size() + 1) * 2));
    if (address)
        writeText(address + kl::kNameText, text);
    return address;
}

// ---- handles ----

uint32_t Kernel::classRecord(HandleClass kind) const {
    return kl::kClassRecords + static_cast<uint32_t>(kind) * kl::class_record::kSize;
}

// Packs the record's offset, a 3-bit reuse count and bit 1 into one value. Record 0x84000020
// starts its counter at 2 * 5 + 3 = 13, whose low bits are 5, which gives 0xA4000022. The next use
// of the same block gives 0xC4000022, so the old handle no longer matches; after eight uses the
// values repeat.
uint32_t Kernel::handleValueFor(uint32_t record) {
    // A record's reuse counter starts from its address so that ids look varied.
    auto [it, fresh] =
        m_recordReuse.try_emplace(record, static_cast<uint8_t>((record >> 4) * 5 + 3));
    if (!fresh)
        ++it->second;
    return ((record - kl::kHandleBaseValue) & kl::handle::kValueMask) |
           (static_cast<uint32_t>(it->second & 7) << 29) | 2;
}

// Inserts just before the head, so a walk along the next links from the head meets the oldest
// record first.
void Kernel::linkHandle(uint32_t record) {
    const uint32_t head = kl::kHandleRingHead;
    const uint32_t last = read32(head + kl::handle::kPrevious);
    write32(record + kl::handle::kNext, head);
    write32(record + kl::handle::kPrevious, last);
    write32(last + kl::handle::kNext, record);
    write32(head + kl::handle::kPrevious, record);
    ++m_handleRecords;
}

void Kernel::unlinkHandle(uint32_t record) {
    const uint32_t next = read32(record + kl::handle::kNext);
    const uint32_t previous = read32(record + kl::handle::kPrevious);
    write32(previous + kl::handle::kNext, next);
    write32(next + kl::handle::kPrevious, previous);
    --m_handleRecords;
}

// The new handle holds one reference for the owner's slot, or for slot 0 when owner is 0. On a
// full heap it returns 0 and doesn't touch the object, which stays with the caller.
uint32_t Kernel::createHandle(HandleClass kind, uint32_t object, uint32_t owner, uint32_t info) {
    std::lock_guard lock(m_mutex);
    const uint32_t record = m_heap.allocate(kl::handle::kSize);
    if (!record)
        return 0;
    const uint32_t value = handleValueFor(record);
    write32(record + kl::handle::kValue, value);
    write32(record + kl::handle::kAccessLock, owner ? 1u << tableIndex(owner) : 1u);
    write32(record + kl::handle::kReference, 1);
    write32(record + kl::handle::kClass, classRecord(kind));
    write32(record + kl::handle::kObject, object);
    write32(record + kl::handle::kInfo, info);
    linkHandle(record);
    return value;
}

// Turns a handle into its record address, or 0. Pseudo-handle 66 is first replaced by the word at
// 0xFFFFC704 + 264 = 0xFFFFC80C; the zero test comes after that step so that it also catches a
// system handle that is not set. For 0xA4000022 the mask leaves 0x04000020, and the handle base
// makes it 0x84000020.
uint32_t Kernel::recordOf(uint32_t handle) const {
    std::lock_guard lock(m_mutex);
    if (handle >= kl::kPseudoHandleFirst && handle <= kl::kPseudoHandleLast)
        handle = read32(kl::kSystemHandles + 4 * handle);
    if (handle == 0)
        return 0;
    const uint32_t record = (handle & kl::handle::kValueMask) + read32(kl::kHandleBase);
    uint32_t stored = 0;
    // The whole value has to match, including the reuse bits, which rejects stale handles to a
    // block that now serves another handle.
    if (!m_memory.readRaw(record + kl::handle::kValue, &stored, 4) || stored != handle)
        return 0;
    return record;
}

// Compares the type byte and not the tag, so both file classes, W32D and PFSD, pass for kTypeFile.
uint32_t Kernel::objectOf(uint32_t handle, kl::ObjectType type) const {
    std::lock_guard lock(m_mutex);
    const uint32_t record = recordOf(handle);
    if (!record)
        return 0;
    const uint32_t classAddress = read32(record + kl::handle::kClass);
    if (!classAddress || read8(classAddress + kl::class_record::kType) != type)
        return 0;
    return read32(record + kl::handle::kObject);
}

// The reference field has two forms: a plain count while one process holds the handle, and the
// address of a per-slot table once a second one joins. If slot 3 holds 2 references and slot 5
// adds one, the table gets 2 at index 3 and 1 at index 5, and the access lock goes from 0x08 to
// 0x28.
bool Kernel::addReference(uint32_t handle, uint32_t process) {
    std::lock_guard lock(m_mutex);
    const uint32_t record = recordOf(handle);
    if (!record || !process)
        return false;
    const uint32_t index = tableIndex(process);
    const uint32_t bit = 1u << index;
    const uint32_t holders = read32(record + kl::handle::kAccessLock);
    uint32_t reference = read32(record + kl::handle::kReference);
    if (reference < 0x10000 && holders == bit) {
        write32(record + kl::handle::kReference, reference + 1);
        return true;
    }
    if (reference < 0x10000) {
        // A second process takes a reference: keep counts per slot from now on.
        const uint32_t table = m_heap.allocate(kl::kProcessTableEntries * 2);
        // Nothing in the record has changed yet, so a full heap leaves the handle as it was.
        if (!table)
            return false;
        // In the plain form the lock has a single bit, which tells whose count moves into the
        // table. The other entries are already 0 from the allocation.
        for (uint32_t slot = 0; slot < kl::kProcessTableEntries; ++slot)
            if (holders == (1u << slot))
                write16(table + slot * 2, static_cast<uint16_t>(reference));
        write32(record + kl::handle::kReference, table);
        reference = table;
    }
    write16(reference + index * 2, static_cast<uint16_t>(read16(reference + index * 2) + 1));
    write32(record + kl::handle::kAccessLock, holders | bit);
    return true;
}

// Drops one reference of the given process, with 0 standing for slot 0 as in createHandle. It
// fails when that slot's bit is missing from the access lock, even if other processes hold the
// handle.
bool Kernel::closeHandle(uint32_t handle, uint32_t process) {
    std::lock_guard lock(m_mutex);
    const uint32_t record = recordOf(handle);
    if (!record)
        return false;
    const uint32_t index = process ? tableIndex(process) : 0;
    const uint32_t bit = 1u << index;
    const uint32_t holders = read32(record + kl::handle::kAccessLock);
    if ((holders & bit) == 0)
        return false;
    const uint32_t reference = read32(record + kl::handle::kReference);
    if (reference < 0x10000) {
        if (reference > 1) {
            write32(record + kl::handle::kReference, reference - 1);
            return true;
        }
        freeHandleRecord(record);
        return true;
    }
    const uint16_t count = read16(reference + index * 2);
    write16(reference + index * 2, static_cast<uint16_t>(count ? count - 1 : 0));
    if (count <= 1)
        write32(record + kl::handle::kAccessLock, holders & ~bit);
    // The record goes only when this was the slot's last reference and no other slot's bit
    // remains.
    if ((holders & ~bit) == 0 && count <= 1)
        freeHandleRecord(record);
    return true;
}

// Frees the object with the handle for events, mutexes, semaphores and file mappings. The name's
// address is stored inside the object, so the name has to go first.
void Kernel::freeObjectOf(uint32_t record) {
    const uint32_t classAddress = read32(record + kl::handle::kClass);
    const uint32_t object = read32(record + kl::handle::kObject);
    if (!classAddress || !object)
        return;
    uint32_t nameField = 0;
    switch (read8(classAddress + kl::class_record::kType)) {
    case kl::kTypeEvent:
        nameField = kl::event::kName;
        break;
    case kl::kTypeMutex:
        nameField = kl::mutex::kName;
        break;
    case kl::kTypeSemaphore:
        nameField = kl::semaphore::kName;
        break;
    case kl::kTypeFileMapping:
        nameField = kl::file_mapping::kName;
        break;
    default:
        return; // processes, threads and the rest outlive their handles
    }
    if (const uint32_t name = read32(object + nameField))
        m_heap.free(name);
    m_heap.free(object);
}

// The links, object and reference table are all read from the record, so its own block is freed
// last. Clearing the value makes recordOf reject the closed handle even before the block is
// reused.
void Kernel::freeHandleRecord(uint32_t record) {
    unlinkHandle(record);
    freeObjectOf(record);
    const uint32_t reference = read32(record + kl::handle::kReference);
    if (reference >= 0x10000)
        m_heap.free(reference);
    write32(record + kl::handle::kValue, 0);
    m_heap.free(record);
}

void Kernel::closeHandlesOf(uint32_t process) {
    const uint32_t bit = 1u << tableIndex(process);
    const uint32_t head = kl::kHandleRingHead;
    for (uint32_t record = read32(head + kl::handle::kNext); record != head;) {
        // Read ahead, because the record may be freed below.
        const uint32_t next = read32(record + kl::handle::kNext);
        const uint32_t holders = read32(record + kl::handle::kAccessLock);
        // Frees what this process alone holds, and also handles to the process object itself,
        // whoever holds them. Handles shared with others lose just this slot's count and bit.
        if (holders == bit || read32(record + kl::handle::kObject) == process) {
            freeHandleRecord(record);
        } else if (holders & bit) {
            const uint32_t reference = read32(record + kl::handle::kReference);
            if (reference >= 0x10000)
                write16(reference + tableIndex(process) * 2, 0);
            write32(record + kl::handle::kAccessLock, holders & ~bit);
        }
        record = next;
    }
}

// ---- the running thread ----

void Kernel::setCurrent(uint32_t process, uint32_t thread) {
    std::lock_guard lock(m_mutex);
    write32(kl::kCurrentProcess, process);
    write32(kl::kCurrentThread, thread);
    write32(kl::kSystemHandles + 4 * kl::kPseudoCurrentProcess, process ? processId(process) : 0);
    write32(kl::kSystemHandles + 4 * kl::kPseudoCurrentThread, thread ? threadId(thread) : 0);
    if (process)
        m_memory.setAliasedSlot(slotBase(process));
}

// ---- time ----

uint32_t Kernel::tickCount() const {
    // The sum is cut to 32 bits, so the count wraps to 0 after 2^32 ms, about 49.7 days.
    return static_cast<uint32_t>(m_config.uptimeAtBootMs + (m_clock.nowMs() - m_bootNowMs));
}

uint64_t Kernel::fileTimeNow() const {
    // File times count 100 ns units, 10000 to the millisecond.
    return m_config.bootFileTime + (m_clock.nowMs() - m_bootNowMs) * 10000;
}

// Changes the rates but keeps the carried remainders. Time since the last accrual is charged at
// the new rates, as the old ones are not applied here.
void Kernel::setThreadLoad(uint32_t thread, uint16_t kernelPermille, uint16_t userPermille) {
    std::lock_guard lock(m_mutex);
    auto& load = m_loads[thread];
    load.kernelPermille = kernelPermille;
    load.userPermille = userPermille;
}

uint64_t Kernel::DeviceTimeMs() const {
    return m_clock.nowMs() - m_bootNowMs;
}

void Kernel::SetThreadState(uint32_t thread, uint8_t runState, bool waiting) {
    std::lock_guard lock(m_mutex);
    namespace t = kl::thread;
    const uint16_t info = read16(thread + t::kInfo);
    write16(thread + t::kInfo,
            static_cast<uint16_t>((info & ~t::kRunStateMask) | (runState & t::kRunStateMask)));
    write8(thread + t::kWaitState, waiting ? 1 : 0);
}

void Kernel::accrueThreadTimes() {
    std::lock_guard lock(m_mutex);
    const uint64_t now = m_clock.nowMs();
    const uint64_t elapsed = now - m_lastAccrualMs;
    m_lastAccrualMs = now;
    if (elapsed == 0)
        return;
    // Carries the part below one millisecond to the next call, so frequent short accruals lose
    // nothing. At 250 permille, 15 ms gives 3750: 3 ms are added and 750 carried. The next 15 ms
    // give 4500: 4 ms and 500 carried.
    auto accrue = [&](uint32_t field, uint16_t permille, uint32_t& carry) {
        const uint64_t total = elapsed * permille + carry;
        write32(field, read32(field) + static_cast<uint32_t>(total / 1000));
        carry = static_cast<uint32_t>(total % 1000);
    };
    for (auto& [thread, load] : m_loads) {
        accrue(thread + kl::thread::kKernelTime, load.kernelPermille, load.kernelCarry);
        accrue(thread + kl::thread::kUserTime, load.userPermille, load.userCarry);
    }
}

} // namespace kinglet::emulator
