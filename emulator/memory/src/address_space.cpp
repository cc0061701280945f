#include "kinglet/emulator/memory/address_space.h"

#include "kinglet/emulator/memory/slots.h"

#include <algorithm>
#include <cstring>

namespace kinglet::emulator {

namespace {

// 1024 chunks of 1024 pages of 4 KB make up the full 4 GB, so one chunk spans 4 MB and the chunk
// index is the address shifted right by 22.
constexpr uint32_t kPagesPerChunk = 1024;
constexpr uint32_t kChunkCount = 1024;

// Free has to be 0, because pages in a newly created chunk are value-initialised and must count as
// free.
enum PageState : uint8_t { kFree = 0, kReserved = 1, kCommitted = 2 };

// Range ends are kept in 64 bits, since a range reaching the top of the address space ends at this
// value, which 32 bits cannot hold.
constexpr uint64_t kFourGb = 0x100000000ull;

// Both rounding helpers work by masking, so the alignment must be a power of two.
uint32_t alignDown(uint32_t value, uint32_t alignment) {
    return value & ~(alignment - 1);
}
uint64_t alignUp(uint64_t value, uint64_t alignment) {
    return (value + alignment - 1) & ~(alignment - 1);
}

bool validType(uint32_t type) {
    return type == kMemPrivate || type == kMemMapped || type == kMemImage;
}

} // namespace

const char* faultKindName(FaultKind kind) {
    switch (kind) {
    case FaultKind::None:
        return "none";
    case FaultKind::KernelSpace:
        return "kernel address outside kernel mode";
    case FaultKind::AccessKey:
        return "slot outside the access key";
    case FaultKind::NotCommitted:
        return "page not committed";
    case FaultKind::Protection:
        return "page protection";
    case FaultKind::Guard:
        return "guard page";
    }
    return "unknown";
}

// Flat metadata of one 4 KB page.
struct AddressSpace::Page {
    // Key into m_allocations for a reserved or committed page; the lookups rely on that entry
    // existing while the page is not free.
    uint32_t allocationBase = 0;
    uint32_t frame = 0; // page frame number while committed
    // 16 bits are enough because isValidProtection refuses values above 0x7FF before they get
    // here.
    uint16_t protect = 0;
    uint8_t state = kFree;
    uint8_t foreignFrame = 0; // frame mapped from elsewhere: not cleared on decommit
};

AddressSpace::AddressSpace(PhysicalMemory& ram)
    : m_ram(ram), m_directory(kChunkCount), m_sectionOf(4096, 0), m_pagesOnSection(4096, 0) {}

// Defined here because destroying the page chunks needs the complete Page type, which the header
// only declares.
AddressSpace::~AddressSpace() = default;

// Finds the page record, creating its chunk if asked. For 0x04012345 the chunk is 16 and the page
// within it 0x12. Without `create`, a null result means that nothing in those 4 MB was ever
// reserved.
AddressSpace::Page* AddressSpace::page(uint32_t address, bool create) {
    auto& chunk = m_directory[address >> 22];
    if (!chunk) {
        if (!create)
            return nullptr;
        chunk = std::make_unique<Page[]>(kPagesPerChunk);
    }
    return &chunk[(address >> kPageShift) & (kPagesPerChunk - 1)];
}

const AddressSpace::Page* AddressSpace::page(uint32_t address) const {
    const auto& chunk = m_directory[address >> 22];
    return chunk ? &chunk[(address >> kPageShift) & (kPagesPerChunk - 1)] : nullptr;
}

// Allocations never overlap, so two neighbours settle the question: the first one starting at or
// after base must not start before the end, and the one before it must not reach past base.
bool AddressSpace::rangeIsFree(uint32_t base, uint32_t size) const {
    const uint64_t end = uint64_t{base} + size;
    auto next = m_allocations.lower_bound(base);
    if (next != m_allocations.end() && next->first < end)
        return false;
    if (next != m_allocations.begin()) {
        auto before = std::prev(next);
        if (uint64_t{before->first} + before->second.size > base)
            return false;
    }
    return true;
}

// First fit: the lowest free range of the search range, as the platform's
// allocator takes it, so that memory given back is used again in place and
// a process keeps to the few megabytes (and physical sections) it needs.
std::optional<uint32_t> AddressSpace::findFreeRange(uint32_t size, uint32_t low, uint32_t high) {
    uint64_t candidate =
        alignUp(std::max<uint32_t>(low, kAllocationGranularity), kAllocationGranularity);
    auto next = m_allocations.lower_bound(static_cast<uint32_t>(candidate));
    if (next != m_allocations.begin()) {
        auto before = std::prev(next);
        const uint64_t beforeEnd = uint64_t{before->first} + before->second.size;
        if (beforeEnd > candidate)
            candidate = alignUp(beforeEnd, kAllocationGranularity);
    }
    while (candidate + size <= high) {
        // Keep the allocation inside one slot.
        const uint64_t slotEnd = (candidate & ~uint64_t{kSlotMask}) + kSlotSize;
        if (candidate + size > slotEnd) {
            candidate = slotEnd;
            continue;
        }
        while (next != m_allocations.end() &&
               uint64_t{next->first} + next->second.size <= candidate)
            ++next;
        if (next == m_allocations.end() || next->first >= candidate + size)
            return static_cast<uint32_t>(candidate);
        candidate = alignUp(uint64_t{next->first} + next->second.size, kAllocationGranularity);
    }
    return std::nullopt;
}

// Records the allocation and marks its pages reserved; no RAM is taken until commit. With an
// explicit address the base is rounded down but the end follows from the unrounded address: 0x1000
// bytes at 0x04012345 give base 0x04010000 and length 0x4000.
ReserveResult AddressSpace::reserve(uint32_t address, uint32_t size, uint32_t type,
                                    uint32_t protect, uint32_t searchLow, uint32_t searchHigh) {
    if (size == 0 || !validType(type) || !isValidProtection(protect))
        return {0, kErrorInvalidParameter};
    uint32_t base = 0;
    uint64_t end = 0;
    if (address == 0) {
        const uint64_t rounded = alignUp(size, kPageSize);
        if (rounded > kSlotSize)
            return {0, kErrorNotEnoughMemory};
        // The search asks for whole 64 KB units, while the recorded length stays rounded to pages.
        auto found = findFreeRange(static_cast<uint32_t>(alignUp(rounded, kAllocationGranularity)),
                                   searchLow, searchHigh);
        if (!found)
            return {0, kErrorNotEnoughMemory};
        base = *found;
        end = base + rounded;
    } else {
        base = alignDown(address, kAllocationGranularity);
        end = alignUp(uint64_t{address} + size, kPageSize);
        // Explicit addresses in slot 0 are refused, as they are only an alias. The 4 GB test must
        // come first so that the cast of end - 1 does not truncate, and using end - 1 lets a range
        // finish exactly on its slot's boundary.
        if (end > kFourGb || base < kSlotSize || slotBaseOf(base) != slotBaseOf(uint32_t(end - 1)))
            return {0, kErrorInvalidAddress};
        if (!rangeIsFree(base, static_cast<uint32_t>(end - base)))
            return {0, kErrorInvalidAddress};
    }
    const auto length = static_cast<uint32_t>(end - base);
    // The protection stored here is what query reports as allocationProtect; later changes to
    // pages do not alter it.
    m_allocations[base] = Allocation{length, type, protect};
    for (uint64_t at = base; at < end; at += kPageSize) {
        Page* p = page(static_cast<uint32_t>(at), true);
        *p = Page{base, 0, 0, kReserved, 0};
    }
    return {base, kErrorSuccess};
}

const AddressSpace::Allocation* AddressSpace::allocationAt(uint32_t base) const {
    auto it = m_allocations.find(base);
    return it == m_allocations.end() ? nullptr : &it->second;
}

// True when every page of the range belongs to one allocation.
bool AddressSpace::sameAllocation(uint32_t address, uint32_t size, uint32_t* allocationBase) const {
    if (size == 0)
        return false;
    // Looking at the first page is enough: an allocation is one contiguous run, so the range lies
    // inside it when its rounded end does not pass the allocation's end.
    const Page* first = page(address);
    if (!first || first->state == kFree)
        return false;
    const Allocation* allocation = allocationAt(first->allocationBase);
    if (!allocation)
        return false;
    const uint64_t end = alignUp(uint64_t{address} + size, kPageSize);
    if (end > uint64_t{first->allocationBase} + allocation->size)
        return false;
    *allocationBase = first->allocationBase;
    return true;
}

// Gives the megabyte a physical section on first use. The assignment is kept after decommit and
// release, so later commits in the same megabyte use the same section.
bool AddressSpace::ensureSection(uint32_t megabyte) {
    if (m_sectionOf[megabyte] != 0)
        return true;
    auto section = m_ram.allocateSection();
    if (!section)
        return false;
    m_sectionOf[megabyte] = *section;
    writePageTableWord(megabyte);
    // The unsigned subtraction tests both bounds at once, since an address below the aliased slot
    // wraps to a huge value. With the slot at 0x04000000, megabyte 0x41 passes and word 1 is
    // rewritten too.
    if (m_aliasedSlot != 0 && (megabyte << 20) - m_aliasedSlot < kSlotSize)
        writePageTableWord(megabyte - (m_aliasedSlot >> 20));
    return true;
}

void AddressSpace::releaseSection(uint32_t megabyte) {
    m_ram.freeSection(m_sectionOf[megabyte] & ~(kSectionSize - 1));
    m_sectionOf[megabyte] = 0;
    writePageTableWord(megabyte);
    if (m_aliasedSlot != 0 && (megabyte << 20) - m_aliasedSlot < kSlotSize)
        writePageTableWord(megabyte - (m_aliasedSlot >> 20));
}

// Words 0 to 31 show the sections of the aliased slot when one is set. Only the copy in emulated
// memory changes; m_sectionOf keeps its own entries for those megabytes.
void AddressSpace::writePageTableWord(uint32_t megabyte) {
    if (m_pageTableAddress == 0)
        return;
    uint32_t word = m_sectionOf[megabyte];
    if (megabyte < (kSlotSize >> 20) && m_aliasedSlot != 0)
        word = m_sectionOf[megabyte + (m_aliasedSlot >> 20)];
    writeWord(m_pageTableAddress + megabyte * 4, word);
}

uint32_t AddressSpace::commit(uint32_t address, uint32_t size, uint32_t protect) {
    uint32_t allocationBase = 0;
    if (!isValidProtection(protect))
        return kErrorInvalidParameter;
    if (!sameAllocation(address, size, &allocationBase))
        return kErrorInvalidAddress;
    const uint32_t start = alignDown(address, kPageSize);
    const uint64_t end = alignUp(uint64_t{address} + size, kPageSize);
    for (uint64_t at = start; at < end; at += kSectionSize - (at & (kSectionSize - 1))) {
        if (ensureSection(static_cast<uint32_t>(at >> 20)))
            continue;
        // RAM is full: the sections this commit took go back.
        for (uint64_t taken = start; taken < at;
             taken += kSectionSize - (taken & (kSectionSize - 1)))
            if (m_pagesOnSection[taken >> 20] == 0)
                releaseSection(static_cast<uint32_t>(taken >> 20));
        return kErrorNotEnoughMemory;
    }
    for (uint64_t at = start; at < end; at += kPageSize) {
        const auto va = static_cast<uint32_t>(at);
        Page* p = page(va, true);
        if (p->state != kCommitted) {
            p->frame = (m_sectionOf[va >> 20] + (va & (kSectionSize - 1))) >> kPageShift;
            p->foreignFrame = 0;
            p->state = kCommitted;
            ++m_committedPages;
            ++m_pagesOnSection[va >> 20];
        }
        p->protect = static_cast<uint16_t>(protect);
    }
    return kErrorSuccess;
}

ReserveResult AddressSpace::allocate(uint32_t address, uint32_t size, uint32_t type,
                                     uint32_t protect, uint32_t searchLow, uint32_t searchHigh) {
    ReserveResult reserved = reserve(address, size, type, protect, searchLow, searchHigh);
    if (reserved.error != kErrorSuccess)
        return reserved;
    // Commits from the caller's address, not the rounded base, so pages between the two stay
    // reserved. For 0x1000 bytes at 0x04012345 only 0x04012000 to 0x04013FFF are committed.
    const uint32_t from = address == 0 ? reserved.address : address;
    if (uint32_t error = commit(from, size, protect); error != kErrorSuccess) {
        // Undoes the reservation, so a failed call leaves no allocation behind.
        release(reserved.address);
        return {0, error};
    }
    return reserved;
}

uint32_t AddressSpace::decommit(uint32_t address, uint32_t size) {
    uint32_t allocationBase = 0;
    if (!sameAllocation(address, size, &allocationBase))
        return kErrorInvalidAddress;
    const uint32_t start = alignDown(address, kPageSize);
    const uint64_t end = alignUp(uint64_t{address} + size, kPageSize);
    for (uint64_t at = start; at < end; at += kPageSize) {
        Page* p = page(static_cast<uint32_t>(at), true);
        if (p->state != kCommitted)
            continue;
        const auto megabyte = static_cast<uint32_t>(at >> 20);
        if (!p->foreignFrame) {
            m_ram.clearFrame(p->frame);
            if (--m_pagesOnSection[megabyte] == 0)
                releaseSection(megabyte);
        }
        p->state = kReserved;
        p->protect = 0;
        p->frame = 0;
        --m_committedPages;
    }
    return kErrorSuccess;
}

uint32_t AddressSpace::release(uint32_t allocationBase) {
    auto it = m_allocations.find(allocationBase);
    if (it == m_allocations.end())
        return kErrorInvalidParameter;
    // This must run while the map entry still exists, because decommit looks the allocation up; it
    // clears the frames and lowers the committed count before the page records are wiped.
    decommit(allocationBase, it->second.size);
    const uint64_t end = uint64_t{allocationBase} + it->second.size;
    for (uint64_t at = allocationBase; at < end; at += kPageSize)
        *page(static_cast<uint32_t>(at), true) = Page{};
    m_allocations.erase(it);
    return kErrorSuccess;
}

uint32_t AddressSpace::protect(uint32_t address, uint32_t size, uint32_t newProtect,
                               uint32_t* oldProtect) {
    uint32_t allocationBase = 0;
    if (!isValidProtection(newProtect))
        return kErrorInvalidParameter;
    if (!sameAllocation(address, size, &allocationBase))
        return kErrorInvalidAddress;
    const uint32_t start = alignDown(address, kPageSize);
    const uint64_t end = alignUp(uint64_t{address} + size, kPageSize);
    // Checks the whole range before changing it, so a single uncommitted page makes the call fail
    // with no protection altered.
    for (uint64_t at = start; at < end; at += kPageSize)
        if (page(static_cast<uint32_t>(at))->state != kCommitted)
            return kErrorInvalidAddress;
    if (oldProtect)
        *oldProtect = page(start)->protect;
    for (uint64_t at = start; at < end; at += kPageSize)
        page(static_cast<uint32_t>(at), true)->protect = static_cast<uint16_t>(newProtect);
    return kErrorSuccess;
}

uint32_t AddressSpace::mapPhysical(uint32_t address, uint32_t size, uint32_t physical,
                                   uint32_t protect) {
    uint32_t allocationBase = 0;
    if ((address & (kPageSize - 1)) != 0 || (physical & (kPageSize - 1)) != 0 ||
        !isValidProtection(protect))
        return kErrorInvalidParameter;
    if (!sameAllocation(address, size, &allocationBase))
        return kErrorInvalidAddress;
    const uint64_t end = alignUp(uint64_t{address} + size, kPageSize);
    // Already committed pages are refused up front; overwriting one would lose its frame and count
    // the page twice.
    for (uint64_t at = address; at < end; at += kPageSize)
        if (page(static_cast<uint32_t>(at))->state == kCommitted)
            return kErrorInvalidAddress;
    for (uint64_t at = address; at < end; at += kPageSize) {
        Page* p = page(static_cast<uint32_t>(at), true);
        // The frame comes from the caller's physical address, not from the megabyte's section, so
        // m_sectionOf is not consulted: with physical 0x30400000 the third page gets frame
        // 0x30402.
        p->frame = static_cast<uint32_t>((physical + (at - address)) >> kPageShift);
        p->foreignFrame = 1;
        p->state = kCommitted;
        p->protect = static_cast<uint16_t>(protect);
        ++m_committedPages;
    }
    return kErrorSuccess;
}

RegionInfo AddressSpace::query(uint32_t address) const {
    RegionInfo info;
    info.base = alignDown(address, kPageSize);
    const Page* first = page(info.base);
    const Page freePage{};
    if (!first)
        first = &freePage;
    uint64_t limit = uint64_t{slotBaseOf(info.base)} + kSlotSize;
    // A free run extends to the next allocation or the slot's end, whichever is nearer: with the
    // next allocation at 0x04010000, a query at 0x04000000 reports 0x10000 bytes. The remaining
    // fields keep their defaults for free memory.
    if (first->state == kFree) {
        auto next = m_allocations.upper_bound(info.base);
        if (next != m_allocations.end())
            limit = std::min<uint64_t>(limit, next->first);
        info.size = static_cast<uint32_t>(limit - info.base);
        return info;
    }
    const Allocation& allocation = m_allocations.at(first->allocationBase);
    limit = uint64_t{first->allocationBase} + allocation.size;
    info.allocationBase = first->allocationBase;
    // The platform reports allocations of the kernel process's slot at
    // 0xC2000000 with slot-relative allocation bases.
    if (slotBaseOf(info.base) == kKernelProcessSlotBase)
        info.allocationBase &= kSlotMask;
    info.allocationProtect = allocation.protect;
    info.type = allocation.type;
    info.state = first->state == kCommitted ? kMemCommit : kMemReserve;
    info.protect = first->state == kCommitted ? first->protect : 0;
    uint64_t at = info.base + kPageSize;
    // The run stops at the first page with another state or protection, so a guard page splits a
    // committed area. The limit is the allocation's end, and reserve has created records for the
    // pages up to there, so the pointer is not null.
    for (; at < limit; at += kPageSize) {
        const Page* p = page(static_cast<uint32_t>(at));
        if (p->state != first->state || p->protect != first->protect)
            break;
    }
    info.size = static_cast<uint32_t>(at - info.base);
    return info;
}

bool AddressSpace::queryFrameNumbers(uint32_t address, uint32_t size,
                                     std::span<uint32_t> frames) const {
    if (size == 0)
        return false;
    const uint32_t start = alignDown(address, kPageSize);
    const uint64_t end = alignUp(uint64_t{address} + size, kPageSize);
    // Counts the pages touched, not size / 4 KB: two bytes at 0x04000FFF need two entries. A false
    // result leaves `frames` unwritten.
    const uint64_t count = (end - start) / kPageSize;
    if (end > kFourGb || count > frames.size())
        return false;
    for (uint64_t i = 0; i < count; ++i) {
        const Page* p = page(static_cast<uint32_t>(start + i * kPageSize));
        frames[i] = p && p->state == kCommitted ? p->frame : 0;
    }
    return true;
}

std::optional<uint32_t> AddressSpace::translate(uint32_t address) const {
    const Page* p = page(address);
    if (!p || p->state != kCommitted)
        return std::nullopt;
    return (p->frame << kPageShift) | (address & (kPageSize - 1));
}

// Rewrites all 4096 words at the new address. The table's pages must be committed beforehand,
// because a write to an uncommitted page stores nothing.
void AddressSpace::setPageTableAddress(uint32_t tableAddress) {
    m_pageTableAddress = tableAddress;
    for (uint32_t megabyte = 0; megabyte < 4096; ++megabyte)
        writePageTableWord(megabyte);
}

void AddressSpace::setAliasedSlot(uint32_t slotBase) {
    // Has to be set before the loop, since writePageTableWord reads it to choose which sections
    // the 32 words show.
    m_aliasedSlot = slotBase;
    for (uint32_t megabyte = 0; megabyte < (kSlotSize >> 20); ++megabyte)
        writePageTableWord(megabyte);
}

template <class Copy>
bool AddressSpace::rawPieces(uint32_t address, size_t length, Copy copy) const {
    uint64_t at = address;
    size_t done = 0;
    while (done < length) {
        const Page* p = at < kFourGb ? page(static_cast<uint32_t>(at)) : nullptr;
        if (!p || p->state != kCommitted)
            return false;
        const uint32_t inPage = static_cast<uint32_t>(at) & (kPageSize - 1);
        const size_t piece = std::min<size_t>(length - done, kPageSize - inPage);
        copy((p->frame << kPageShift) | inPage, done, piece);
        done += piece;
        at += piece;
    }
    return true;
}

bool AddressSpace::readRaw(uint32_t address, void* out, size_t length) const {
    auto* dst = static_cast<uint8_t*>(out);
    return rawPieces(address, length, [&](uint32_t ram, size_t done, size_t piece) {
        m_ram.read(ram, dst + done, piece);
    });
}

bool AddressSpace::writeRaw(uint32_t address, const void* data, size_t length) {
    const auto* src = static_cast<const uint8_t*>(data);
    return rawPieces(address, length, [&](uint32_t ram, size_t done, size_t piece) {
        m_ram.write(ram, src + done, piece);
    });
}

// A result of 0 can also be a stored zero, so callers that need to tell the two apart must use
// readRaw.
uint32_t AddressSpace::readWord(uint32_t address) const {
    uint32_t value = 0;
    return readRaw(address, &value, 4) ? value : 0;
}

Fault AddressSpace::checkRights(const AccessContext& who, uint32_t absoluteAddress) {
    if (isKernelAddress(absoluteAddress) && !who.kernelMode)
        return {FaultKind::KernelSpace, absoluteAddress};
    const uint32_t keyBit = accessKeyBitFor(absoluteAddress);
    // The current process's own slot is accessible even when its key bit is missing. For
    // 0x04001000 the bit needed is 1 << 1; kernel mode skips the test altogether.
    if (keyBit != 0 && !who.kernelMode && (who.accessKey & keyBit) == 0 &&
        slotBaseOf(absoluteAddress) != who.currentSlotBase)
        return {FaultKind::AccessKey, absoluteAddress};
    return {};
}

// Shared loop behind read and write: it resolves, checks and copies one page piece at a time, so
// pieces before a fault have already been transferred. `copy` receives the physical address, the
// offset into the caller's buffer and the piece's length.
template <class Copy>
Fault AddressSpace::access(const AccessContext& who, uint32_t address, size_t length, bool isWrite,
                           Copy copy) {
    uint64_t at = address;
    size_t done = 0;
    while (done < length) {
        if (at >= kFourGb)
            return {FaultKind::NotCommitted, 0, isWrite};
        // The alias is resolved anew for each piece, while `at` keeps counting from the address
        // given. An access crossing 0x02000000 therefore continues in the slot at that absolute
        // address, subject to that slot's key.
        const uint32_t va = resolveSlotAlias(static_cast<uint32_t>(at), who.currentSlotBase);
        if (Fault fault = checkRights(who, va)) {
            fault.isWrite = isWrite;
            return fault;
        }
        Page* p = page(va, false);
        if (!p || p->state != kCommitted)
            return {FaultKind::NotCommitted, va, isWrite};
        // The guard test comes before the protection test, and the flag is removed as the fault is
        // reported, so repeating the access passes this point and is judged by the page's ordinary
        // protection.
        if (p->protect & kPageGuard) {
            p->protect = static_cast<uint16_t>(p->protect & ~kPageGuard);
            return {FaultKind::Guard, va, isWrite};
        }
        const bool allowed =
            isWrite ? protectionAllowsWrite(p->protect) : protectionAllowsRead(p->protect);
        if (!allowed)
            return {FaultKind::Protection, va, isWrite};
        const uint32_t inPage = va & (kPageSize - 1);
        const size_t piece = std::min<size_t>(length - done, kPageSize - inPage);
        copy((p->frame << kPageShift) | inPage, done, piece);
        done += piece;
        at += piece;
    }
    return {};
}

Fault AddressSpace::read(const AccessContext& who, uint32_t address, void* out, size_t length) {
    auto* dst = static_cast<uint8_t*>(out);
    return access(who, address, length, false, [&](uint32_t physical, size_t offset, size_t piece) {
        m_ram.read(physical, dst + offset, piece);
    });
}

Fault AddressSpace::write(const AccessContext& who, uint32_t address, const void* data,
                          size_t length) {
    const auto* src = static_cast<const uint8_t*>(data);
    return access(who, address, length, true, [&](uint32_t physical, size_t offset, size_t piece) {
        m_ram.write(physical, src + offset, piece);
    });
}

} // namespace kinglet::emulator
