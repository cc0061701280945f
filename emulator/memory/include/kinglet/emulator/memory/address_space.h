#pragma once
// The device's sparse 32-bit virtual address space of 4 KB pages over its
// physical RAM, with the platform's virtual-memory semantics: allocations are
// reserved at 64 KB granularity inside a search range, pages are committed,
// decommitted, re-protected and queried, and a whole allocation is released
// at once. Every address taken here is absolute: callers turn slot-0 aliases
// into absolute addresses first (resolveSlotAlias, or the checked accessors).
//
// Errors are the platform's last-error values (0 on success).

#include "kinglet/emulator/memory/memory_access.h"
#include "kinglet/emulator/memory/page_flags.h"
#include "kinglet/emulator/memory/physical_memory.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace kinglet::emulator {

inline constexpr uint32_t kErrorSuccess = 0;
inline constexpr uint32_t kErrorNotEnoughMemory = 8;
inline constexpr uint32_t kErrorInvalidParameter = 87;
inline constexpr uint32_t kErrorInvalidAddress = 487;

// The platform's region information for one address.
struct RegionInfo {
    uint32_t base = 0;              // the queried page
    uint32_t allocationBase = 0;    // 0 for free memory; slot-relative inside the
                                    // kernel process's slot at 0xC2000000
    uint32_t allocationProtect = 0; // 0 for free memory
    uint32_t size = 0;              // run of pages with the same attributes from base
    uint32_t state = kMemFree;
    uint32_t protect = kPageNoAccess; // 0 for reserved pages
    uint32_t type = 0;                // 0 for free memory
};

struct ReserveResult {
    uint32_t address = 0;
    uint32_t error = kErrorSuccess;
};

class AddressSpace {
public:
    explicit AddressSpace(PhysicalMemory& ram);
    ~AddressSpace();
    AddressSpace(const AddressSpace&) = delete;
    AddressSpace& operator=(const AddressSpace&) = delete;

    PhysicalMemory& ram() { return m_ram; }

    // Reserves `size` bytes. With `address` 0 the first free 64 KB-aligned
    // range inside [searchLow, searchHigh) is taken; otherwise the range from
    // `address` rounded down to 64 KB, which must be free. An allocation never
    // crosses a 32 MB slot boundary. `type` is kMemPrivate, kMemMapped or kMemImage.
    ReserveResult reserve(uint32_t address, uint32_t size, uint32_t type, uint32_t protect,
                          uint32_t searchLow = 0x00010000, uint32_t searchHigh = 0x02000000);
    // Commits the pages of [address, address + size) inside one allocation;
    // pages already committed keep their contents and take the new protection.
    uint32_t commit(uint32_t address, uint32_t size, uint32_t protect);
    // Reserve and commit in one step; returns the allocation.
    ReserveResult allocate(uint32_t address, uint32_t size, uint32_t type, uint32_t protect,
                           uint32_t searchLow = 0x00010000, uint32_t searchHigh = 0x02000000);
    uint32_t decommit(uint32_t address, uint32_t size);
    // Releases the whole allocation that starts at `allocationBase`.
    uint32_t release(uint32_t allocationBase);
    // Changes the protection of committed pages; `oldProtect` gets the first page's.
    uint32_t protect(uint32_t address, uint32_t size, uint32_t newProtect,
                     uint32_t* oldProtect = nullptr);
    // Commits reserved pages onto the physical frames from `physical` (4 KB aligned).
    uint32_t mapPhysical(uint32_t address, uint32_t size, uint32_t physical, uint32_t protect);

    RegionInfo query(uint32_t address) const;

    // Page frame numbers of the pages of [address, address + size) into
    // `frames`, 0 for a page that is not committed; false when the range is empty
    // or does not fit.
    bool queryFrameNumbers(uint32_t address, uint32_t size, std::span<uint32_t> frames) const;
    std::optional<uint32_t> translate(uint32_t address) const;

    // The first-level page table: one word per megabyte, bits 20 to 31 the
    // physical section that megabyte uses (0 when it has none). A megabyte
    // takes its section at its first commit and gives it back to RAM when its
    // last page on it is decommitted, so memory that processes free can serve
    // the next ones. The table is kept up to date in memory at `tableAddress`
    // (committed, 16 KB).
    void setPageTableAddress(uint32_t tableAddress);
    uint32_t pageTableWord(uint32_t megabyte) const { return m_sectionOf[megabyte]; }
    // Shows the slot at `slotBase` through the slot-0 words of the page table.
    void setAliasedSlot(uint32_t slotBase);

    // Kernel-side access with no rights check: fails only on pages that are
    // not committed. Protection is ignored (the kernel writes read-only images).
    bool readRaw(uint32_t address, void* out, size_t length) const;
    bool writeRaw(uint32_t address, const void* data, size_t length);
    uint32_t readWord(uint32_t address) const; // 0 when not committed
    bool writeWord(uint32_t address, uint32_t value) { return writeRaw(address, &value, 4); }

    // Access by a device thread, with slot aliasing, the access rules and the
    // pages' protection. Nothing is copied past the first faulting byte.
    Fault read(const AccessContext& who, uint32_t address, void* out, size_t length);
    Fault write(const AccessContext& who, uint32_t address, const void* data, size_t length);
    // The rights check alone for one address (used before a query, for example).
    static Fault checkRights(const AccessContext& who, uint32_t absoluteAddress);

    size_t committedPages() const { return m_committedPages; }
    size_t allocationCount() const { return m_allocations.size(); }

private:
    struct Page;
    struct Allocation {
        uint32_t size;
        uint32_t type;
        uint32_t protect;
    };

    Page* page(uint32_t address, bool create);
    const Page* page(uint32_t address) const;
    std::optional<uint32_t> findFreeRange(uint32_t size, uint32_t low, uint32_t high);
    bool rangeIsFree(uint32_t base, uint32_t size) const;
    const Allocation* allocationAt(uint32_t base) const;
    bool sameAllocation(uint32_t address, uint32_t size, uint32_t* allocationBase) const;
    bool ensureSection(uint32_t megabyte);
    void releaseSection(uint32_t megabyte);
    void writePageTableWord(uint32_t megabyte);
    template <class Copy>
    Fault access(const AccessContext& who, uint32_t address, size_t length, bool isWrite,
                 Copy copy);
    // readRaw's and writeRaw's walk: copy(ramAddress, done, piece) for each
    // page's piece of the range; false at the first page not committed.
    template <class Copy> bool rawPieces(uint32_t address, size_t length, Copy copy) const;

    PhysicalMemory& m_ram;
    std::vector<std::unique_ptr<Page[]>> m_directory; // 1024 chunks of 1024 pages
    std::map<uint32_t, Allocation> m_allocations;
    std::vector<uint32_t> m_sectionOf;      // page table words, per megabyte
    std::vector<uint16_t> m_pagesOnSection; // committed pages on that section, per megabyte
    uint32_t m_pageTableAddress = 0;
    uint32_t m_aliasedSlot = 0;
    size_t m_committedPages = 0;
};

} // namespace kinglet::emulator
