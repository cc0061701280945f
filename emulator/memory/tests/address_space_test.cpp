#include "kinglet/emulator/memory/address_space.h"
#include "kinglet/emulator/memory/slots.h"

#include <array>
#include <gtest/gtest.h>
#include <vector>

namespace kinglet::emulator {
namespace {

// Contexts that own this slot, or may reach into it, carry the key bit 1u << 3.
constexpr uint32_t kSlot3 = 0x08000000; // process table entry 3

class AddressSpaceTest : public ::testing::Test {
protected:
    // Must be declared before space, which is constructed from it; members are initialized in
    // declaration order.
    PhysicalMemory ram{0x30000000, 64};
    AddressSpace space{ram};
};

// One allocation of 16 pages at 0x08010000:
//   page 0      reserved
//   pages 1-2   committed read-write
//   page 3      committed read-write + guard
//   pages 4-15  reserved
TEST_F(AddressSpaceTest, RegionQueriesFollowPageRuns) {
    auto reserved = space.reserve(kSlot3 + 0x10000, 0x10000, kMemPrivate, kPageNoAccess);
    ASSERT_EQ(reserved.error, kErrorSuccess);
    ASSERT_EQ(space.commit(kSlot3 + 0x11000, 0x2000, kPageReadWrite), kErrorSuccess);
    ASSERT_EQ(space.commit(kSlot3 + 0x13000, 0x1000, kPageReadWrite | kPageGuard), kErrorSuccess);

    struct Case {
        uint32_t address, base, allocationBase, allocationProtect, size, state, protect, type;
    };
    // A query rounds its address down to a page and measures from there to the end of the equal
    // run, not from the run's start. So 0x11000 reports two pages, while 0x12FFF reports base
    // 0x12000 and only one. Reserved pages report protect 0, while allocationProtect keeps the
    // value given to reserve.
    const Case cases[] = {
        {kSlot3 + 0x10010, kSlot3 + 0x10000, kSlot3 + 0x10000, kPageNoAccess, 0x1000, kMemReserve,
         0, kMemPrivate},
        {kSlot3 + 0x11000, kSlot3 + 0x11000, kSlot3 + 0x10000, kPageNoAccess, 0x2000, kMemCommit,
         kPageReadWrite, kMemPrivate},
        {kSlot3 + 0x12FFF, kSlot3 + 0x12000, kSlot3 + 0x10000, kPageNoAccess, 0x1000, kMemCommit,
         kPageReadWrite, kMemPrivate},
        {kSlot3 + 0x13000, kSlot3 + 0x13000, kSlot3 + 0x10000, kPageNoAccess, 0x1000, kMemCommit,
         kPageReadWrite | kPageGuard, kMemPrivate},
        {kSlot3 + 0x14000, kSlot3 + 0x14000, kSlot3 + 0x10000, kPageNoAccess, 0xC000, kMemReserve,
         0, kMemPrivate},
        // Free memory before and after: runs to the next allocation or the slot's end.
        {kSlot3, kSlot3, 0, 0, 0x10000, kMemFree, kPageNoAccess, 0},
        {kSlot3 + 0x20000, kSlot3 + 0x20000, 0, 0, kSlotSize - 0x20000, kMemFree, kPageNoAccess, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.address);
        const RegionInfo info = space.query(c.address);
        EXPECT_EQ(info.base, c.base);
        EXPECT_EQ(info.allocationBase, c.allocationBase);
        EXPECT_EQ(info.allocationProtect, c.allocationProtect);
        EXPECT_EQ(info.size, c.size);
        EXPECT_EQ(info.state, c.state);
        EXPECT_EQ(info.protect, c.protect);
        EXPECT_EQ(info.type, c.type);
    }
}

// In this slot base stays a full address while allocationBase loses the slot's base, so code that
// compares the two must not assume they share an origin.
TEST_F(AddressSpaceTest, KernelProcessSlotReportsSlotRelativeAllocationBases) {
    ASSERT_EQ(
        space.allocate(kKernelProcessSlotBase + 0x10000, 0x2000, kMemPrivate, kPageReadWrite).error,
        kErrorSuccess);
    const RegionInfo info = space.query(kKernelProcessSlotBase + 0x11000);
    EXPECT_EQ(info.base, kKernelProcessSlotBase + 0x11000);
    EXPECT_EQ(info.allocationBase, 0x10000u);
    EXPECT_EQ(space.query(kSlot3 + 0x10000).allocationBase, 0u)
        << "free memory elsewhere is unaffected";
}

TEST_F(AddressSpaceTest, ReservationsFollowTheGranularityAndRefuseOverlaps) {
    // An explicit address is rounded down to 64 KB, but the end is rounded up to a page: 0x12345 +
    // 0x100 = 0x12445 becomes 0x13000, so the region covers 0x10000 to 0x13000.
    auto first = space.reserve(kSlot3 + 0x12345, 0x100, kMemPrivate, kPageReadWrite);
    ASSERT_EQ(first.error, kErrorSuccess);
    EXPECT_EQ(first.address, kSlot3 + 0x10000);
    EXPECT_EQ(space.query(first.address).size, 0x3000u); // to the end of the page at 0x12345+0x100

    EXPECT_EQ(space.reserve(kSlot3 + 0x10000, 0x1000, kMemPrivate, kPageReadWrite).error,
              kErrorInvalidAddress);
    // Searches start past taken ranges, stay 64 KB aligned and inside the slot.
    auto searched =
        space.reserve(0, 0x1000, kMemPrivate, kPageReadWrite, kSlot3 + 0x8000, kSlot3 + kSlotSize);
    ASSERT_EQ(searched.error, kErrorSuccess);
    // From 0x8000 the first aligned candidate is 0x10000, which is taken up to 0x13000, so the
    // next 64 KB boundary is 0x20000.
    EXPECT_EQ(searched.address, kSlot3 + 0x20000);
    // The start is valid, but the range would run 0x10000 bytes past the end of the slot.
    EXPECT_EQ(
        space.reserve(kSlot3 + kSlotSize - 0x10000, 0x20000, kMemPrivate, kPageReadWrite).error,
        kErrorInvalidAddress);
    EXPECT_EQ(space.reserve(0x00010000, 0x1000, kMemPrivate, kPageReadWrite).error,
              kErrorInvalidAddress)
        << "slot 0 is only an alias";
    // The address range is free here, so the refusal is due to the protection value and carries a
    // different error from the address failures above.
    EXPECT_EQ(space.reserve(kSlot3, 0x1000, kMemPrivate, 0x3).error, kErrorInvalidParameter);

    ASSERT_EQ(space.release(first.address), kErrorSuccess);
    EXPECT_EQ(space.query(first.address).state, kMemFree);
    // The first release removed the allocation, so the same address no longer names one.
    EXPECT_EQ(space.release(first.address), kErrorInvalidParameter);
}

// A search takes the lowest free range that fits: a hole too small is passed
// over, and a range given back is taken again by the next search.
TEST_F(AddressSpaceTest, SearchesTakeTheLowestFreeRange) {
    const uint32_t low = kSlot3 + 0x10000;
    const uint32_t high = kSlot3 + kSlotSize;
    const auto search = [&](uint32_t size) {
        return space.reserve(0, size, kMemPrivate, kPageReadWrite, low, high).address;
    };
    const uint32_t a = search(0x10000);
    const uint32_t b = search(0x10000);
    const uint32_t c = search(0x10000);
    ASSERT_EQ(a, low);
    ASSERT_EQ(b, low + 0x10000);
    ASSERT_EQ(c, low + 0x20000);
    ASSERT_EQ(space.release(b), kErrorSuccess);
    EXPECT_EQ(search(0x20000), low + 0x30000) << "the hole at b is too small";
    EXPECT_EQ(search(0x10000), b);
    ASSERT_EQ(space.release(a), kErrorSuccess);
    EXPECT_EQ(search(0x1000), a);
}

TEST_F(AddressSpaceTest, CommitDecommitAndProtectStayInsideOneAllocation) {
    auto a = space.reserve(kSlot3 + 0x10000, 0x4000, kMemPrivate, kPageReadWrite);
    ASSERT_EQ(a.error, kErrorSuccess);
    // The allocation ends at 0x14000 and this range ends at 0x15000. The whole call is refused,
    // even though its first page lies inside.
    EXPECT_EQ(space.commit(kSlot3 + 0x13000, 0x2000, kPageReadWrite), kErrorInvalidAddress);
    ASSERT_EQ(space.commit(a.address, 0x4000, kPageReadWrite), kErrorSuccess);

    const uint32_t value = 0xA5A55A5A;
    // Two bytes land at the end of the second page and two at the start of the third. The halves
    // of the value differ, so a swapped or repeated half would show up in the read.
    ASSERT_TRUE(space.writeRaw(a.address + 0x1FFE, &value, 4)); // crosses a page
    EXPECT_EQ(space.readWord(a.address + 0x1FFE), value);

    uint32_t old = 0;
    ASSERT_EQ(space.protect(a.address, 0x1000, kPageReadOnly, &old), kErrorSuccess);
    EXPECT_EQ(old, kPageReadWrite);
    // Changing one page splits the four-page run, so the first run is now a single page.
    EXPECT_EQ(space.query(a.address).size, 0x1000u);

    ASSERT_EQ(space.decommit(a.address + 0x1000, 0x2000), kErrorSuccess);
    EXPECT_EQ(space.query(a.address + 0x1000).state, kMemReserve);
    // Both pages touched by this read were just decommitted; their addresses are still reserved,
    // but they hold no data.
    EXPECT_FALSE(space.readRaw(a.address + 0x1FFE, &old, 4));
    // The first page is committed and the second only reserved, which is enough to refuse the
    // whole range.
    EXPECT_EQ(space.protect(a.address, 0x2000, kPageReadOnly), kErrorInvalidAddress);
    // A recommitted page starts zeroed.
    ASSERT_EQ(space.commit(a.address + 0x1000, 0x1000, kPageReadWrite), kErrorSuccess);
    // This word includes the two bytes written at 0x1FFE earlier, so a zero shows that the old
    // contents did not survive the decommit.
    EXPECT_EQ(space.readWord(a.address + 0x1FFC), 0u);
}

TEST_F(AddressSpaceTest, SlotZeroAliasesTheCurrentProcessSlot) {
    ASSERT_EQ(space.allocate(kSlot3 + 0x10000, 0x1000, kMemPrivate, kPageReadWrite).error,
              kErrorSuccess);
    const uint32_t value = 0x12345678;
    const AccessContext owner{false, 1u << 3, kSlot3};
    // A Fault converts to true when the access failed, so ASSERT_FALSE means success. The low
    // address 0x00010010 is taken relative to the context's slot: 0x08000000 + 0x00010010 =
    // 0x08010010.
    ASSERT_FALSE(space.write(owner, 0x00010010, &value, 4));
    EXPECT_EQ(space.readWord(kSlot3 + 0x10010), value);

    uint32_t seen = 0;
    ASSERT_FALSE(space.read(owner, kSlot3 + 0x10010, &seen, 4));
    EXPECT_EQ(seen, value);
    // Another process sees its own (empty) slot at the same low address.
    const AccessContext other{false, 1u << 4, processSlotBase(4)};
    EXPECT_EQ(space.read(other, 0x00010010, &seen, 4).kind, FaultKind::NotCommitted);
}

TEST_F(AddressSpaceTest, AccessRulesFaultLikeTheDevice) {
    ASSERT_EQ(space.allocate(kSlot3 + 0x10000, 0x3000, kMemPrivate, kPageReadWrite).error,
              kErrorSuccess);
    ASSERT_EQ(space.protect(kSlot3 + 0x11000, 0x1000, kPageReadOnly), kErrorSuccess);
    ASSERT_EQ(space.protect(kSlot3 + 0x12000, 0x1000, kPageReadWrite | kPageGuard), kErrorSuccess);
    ASSERT_EQ(
        space.allocate(0x80010000, 0x1000, kMemPrivate, kPageReadWrite, 0x80000000, 0xFFFFFFFF)
            .error,
        kErrorSuccess);

    const AccessContext user{false, 1u << 5, processSlotBase(5)};
    // Same process as user, with the key for slot 3 added, so the first two cases differ only in
    // that key.
    const AccessContext keyed{false, (1u << 5) | (1u << 3), processSlotBase(5)};
    const AccessContext kernel = AccessContext::kernel();
    uint32_t word = 0;
    struct Case {
        const char* what;
        AccessContext who;
        uint32_t address;
        bool isWrite;
        FaultKind expected;
    };
    // The cases run in order on one space, and the guard pair depends on it: the first touch
    // faults and clears the guard, so the second succeeds. The read-only write uses the kernel
    // context to show that page protection binds kernel mode too.
    const Case cases[] = {
        {"other slot without its key", user, kSlot3 + 0x10000, false, FaultKind::AccessKey},
        {"other slot with its key", keyed, kSlot3 + 0x10000, false, FaultKind::None},
        {"kernel space in user mode", keyed, 0x80010000, false, FaultKind::KernelSpace},
        {"kernel space in kernel mode", kernel, 0x80010000, true, FaultKind::None},
        {"write to read-only page", kernel, kSlot3 + 0x11000, true, FaultKind::Protection},
        {"read of read-only page", keyed, kSlot3 + 0x11000, false, FaultKind::None},
        {"first touch of guard page", keyed, kSlot3 + 0x12000, false, FaultKind::Guard},
        {"second touch of guard page", keyed, kSlot3 + 0x12000, false, FaultKind::None},
        {"past the allocation", kernel, kSlot3 + 0x13000, false, FaultKind::NotCommitted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Fault fault = c.isWrite ? space.write(c.who, c.address, &word, 4)
                                      : space.read(c.who, c.address, &word, 4);
        EXPECT_EQ(fault.kind, c.expected);
        if (fault) {
            EXPECT_EQ(fault.address, c.address);
        }
    }
}

TEST_F(AddressSpaceTest, PageTableAndFrameNumbersAgree) {
    // The table takes 16 KB: 4096 words of 4 bytes, one for each 1 MB of the 4 GB address space.
    ASSERT_EQ(
        space.allocate(0xFFFD0000, 0x4000, kMemPrivate, kPageReadWrite, 0x80000000, 0xFFFFFFFF)
            .error,
        kErrorSuccess);
    space.setPageTableAddress(0xFFFD0000);
    ASSERT_EQ(space.reserve(kSlot3 + 0x100000, 0x4000, kMemPrivate, kPageReadWrite).error,
              kErrorSuccess);
    // Pages 0, 1 and 3 are committed and page 2 is left reserved, to put a hole in the frame list.
    ASSERT_EQ(space.commit(kSlot3 + 0x100000, 0x2000, kPageReadWrite), kErrorSuccess);
    ASSERT_EQ(space.commit(kSlot3 + 0x103000, 0x1000, kPageReadWrite), kErrorSuccess);

    std::array<uint32_t, 4> frames{};
    ASSERT_TRUE(space.queryFrameNumbers(kSlot3 + 0x100000, 0x4000, frames));
    // Address 0x08100000 >> 20 is 0x81, so its word lies 0x204 bytes into the table.
    const uint32_t word = space.readWord(0xFFFD0000 + ((kSlot3 + 0x100000) >> 20) * 4);
    ASSERT_NE(word, 0u);
    // The top 12 bits of the word give the physical megabyte, and each page keeps its offset
    // within it. Page 3 is therefore at 0x03000 despite the hole, which reports frame 0 without
    // failing the query.
    EXPECT_EQ(frames[0] << 12, (word & 0xFFF00000) | 0x00000);
    EXPECT_EQ(frames[1] << 12, (word & 0xFFF00000) | 0x01000);
    EXPECT_EQ(frames[2], 0u);
    EXPECT_EQ(frames[3] << 12, (word & 0xFFF00000) | 0x03000);
    EXPECT_EQ(*space.translate(kSlot3 + 0x103ABC), (frames[3] << 12) | 0xABC);

    // The slot-0 words show the aliased slot.
    space.setAliasedSlot(kSlot3);
    // Word 1 covers 0x00100000 to 0x001FFFFF, which now stands for the megabyte at 0x08100000, so
    // both words must match.
    EXPECT_EQ(space.readWord(0xFFFD0000 + 1 * 4), word);
    EXPECT_FALSE(space.queryFrameNumbers(kSlot3, 0, frames));
    // Five pages need five entries, but frames has room for four.
    EXPECT_FALSE(space.queryFrameNumbers(kSlot3, 0x5000, frames));
}

// Processes come and go in the same slot while the next-fit search walks on
// through its megabytes: each megabyte's section goes back to RAM with its
// last committed page, so a small RAM serves them for ever, and a section
// taken again reads as zeros.
TEST(AddressSpaceSections, ReleasedMemoryGivesItsSectionsBackToRam) {
    PhysicalMemory ram{0x30000000, 4};
    AddressSpace space{ram};
    const uint32_t low = kSlot3 + 0x01000000;
    const uint32_t high = kSlot3 + 0x01FF0000;
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        const ReserveResult taken =
            space.allocate(0, 0x20000, kMemPrivate, kPageReadWrite, low, high);
        ASSERT_EQ(taken.error, kErrorSuccess);
        EXPECT_EQ(space.readWord(taken.address + 0x1FFFC), 0u);
        ASSERT_TRUE(space.writeWord(taken.address + 0x1FFFC, 0xDEADBEEF));
        EXPECT_NE(space.pageTableWord(taken.address >> 20), 0u);
        ASSERT_EQ(space.release(taken.address), kErrorSuccess);
        EXPECT_EQ(space.pageTableWord(taken.address >> 20), 0u);
        EXPECT_EQ(ram.sectionsInUse(), 0u);
    }
    EXPECT_EQ(ram.framesBacked(), 0u);
}

TEST(AddressSpaceSections, ASectionStaysWhileAnyPageOfItsMegabyteIsCommitted) {
    PhysicalMemory ram{0x30000000, 4};
    AddressSpace space{ram};
    const uint32_t first = kSlot3 + 0x100000;
    ASSERT_EQ(space.allocate(first, 0x10000, kMemPrivate, kPageReadWrite).error, kErrorSuccess);
    ASSERT_EQ(space.allocate(first + 0x10000, 0x10000, kMemPrivate, kPageReadWrite).error,
              kErrorSuccess);
    ASSERT_TRUE(space.writeWord(first + 0x10000, 0x12345678));
    ASSERT_EQ(space.decommit(first + 0x1000, 0x1000), kErrorSuccess);
    ASSERT_EQ(space.release(first), kErrorSuccess);
    EXPECT_EQ(ram.sectionsInUse(), 1u);
    EXPECT_EQ(space.readWord(first + 0x10000), 0x12345678u);
    ASSERT_EQ(space.release(first + 0x10000), kErrorSuccess);
    EXPECT_EQ(ram.sectionsInUse(), 0u);
}

TEST(AddressSpaceSections, ACommitThatFindsRamFullTakesNoSection) {
    PhysicalMemory ram{0x30000000, 2};
    AddressSpace space{ram};
    ASSERT_EQ(space.allocate(kSlot3 + 0x300000, 0x1000, kMemPrivate, kPageReadWrite).error,
              kErrorSuccess);
    // Three megabytes, of which RAM holds one more.
    ASSERT_EQ(space.reserve(kSlot3 + 0x400000, 0x300000, kMemPrivate, kPageNoAccess).error,
              kErrorSuccess);
    EXPECT_EQ(space.commit(kSlot3 + 0x400000, 0x300000, kPageReadWrite), kErrorNotEnoughMemory);
    EXPECT_EQ(ram.sectionsInUse(), 1u);
    EXPECT_EQ(space.commit(kSlot3 + 0x400000, 0x1000, kPageReadWrite), kErrorSuccess);
}

} // namespace
} // namespace kinglet::emulator
