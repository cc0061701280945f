// The device's region queries as a memory map reads them: the block form
// (one run of equal pages) and the summary form (one whole allocation, its
// blocks walked query by query), over allocations of every state.
#include "kinglet/emulator/memory/address_space.h"

#include <deque>
#include <gtest/gtest.h>

namespace kinglet::emulator {
namespace {

// One shape serves both forms. The type field also carries kMemFree or kMemReserve where a form
// reports the state instead, and stack is a 0 or 1 flag.
struct Record {
    uint32_t base, protect, size, type, blocks, guards, stack;
    bool operator==(const Record&) const = default;
};

Record blockForm(const AddressSpace& space, uint32_t address) {
    const RegionInfo r = space.query(address);
    if (r.state == kMemCommit)
        return {r.base, r.protect, r.size, r.type, 0, 0, 0};
    // A query gives protect 0 for reserved pages, so the protection comes from the allocation.
    if (r.state == kMemReserve)
        return {r.base, r.allocationProtect, r.size, kMemReserve, 0, 0, 0};
    // Free memory drops even its address and size here, unlike in the summary form.
    return {0, 0, 0, kMemFree, 0, 0, 0};
}

// Starts from the allocation's base, wherever the given address falls inside it, so any address in
// one allocation yields the same summary.
Record summaryForm(const AddressSpace& space, uint32_t address) {
    const RegionInfo first = space.query(address);
    if (first.state == kMemFree)
        return {first.base, first.allocationProtect, first.size, kMemFree, 0, 0, 0};
    Record out{first.allocationBase, first.allocationProtect, 0, first.type, 0, 0, 0};
    std::deque<uint32_t> lastFour;
    // The 64-bit cursor lets the loop end at the top of memory: 0xFFFF0000 + 0x10000 is
    // 0x100000000, where 32 bits would wrap to 0 and start over.
    for (uint64_t at = first.allocationBase; at < 0x100000000ull;) {
        const RegionInfo block = space.query(static_cast<uint32_t>(at));
        // Allocations can touch with no free gap, so the base must be compared as well. In the
        // test below, the one at 0x10000 ends exactly where the one at 0x30000 begins.
        if (block.state == kMemFree || block.allocationBase != first.allocationBase)
            break;
        ++out.blocks;
        out.size += block.size;
        if (block.protect & kPageGuard)
            ++out.guards;
        lastFour.push_back(block.state == kMemReserve ? 0 : block.protect);
        if (lastFour.size() > 4)
            lastFour.pop_front();
        // The first type other than private replaces it and then stays, since the condition no
        // longer holds.
        if (out.type == kMemPrivate)
            out.type = block.type;
        at += block.size;
    }
    // Without a guard, a stack is recognized by its last four blocks: reserved, committed
    // no-access, committed read-write, reserved. Fewer than four blocks cannot match.
    out.stack = out.guards != 0 || (lastFour == std::deque<uint32_t>{0, 1, 4, 0});
    return out;
}

TEST(RegionForms, FreeReservedCommittedAndStackAllocations) {
    PhysicalMemory ram(0x30000000, 16);
    AddressSpace space(ram);
    constexpr uint32_t slot = 0x0A000000;
    // A reserved-only allocation, a committed heap, a stack with a guard page
    // and a stack-shaped allocation without one.
    ASSERT_EQ(space.reserve(slot + 0x10000, 0x20000, kMemPrivate, kPageReadWrite).error,
              kErrorSuccess);
    ASSERT_EQ(space.allocate(slot + 0x30000, 0x3000, kMemPrivate, kPageReadWrite).error,
              kErrorSuccess);
    ASSERT_EQ(space.reserve(slot + 0x40000, 0x10000, kMemPrivate, kPageNoAccess).error,
              kErrorSuccess);
    // This gives three blocks: reserved up to 0x4D000, the guard page, then two read-write pages.
    // The guard alone sets the stack flag.
    ASSERT_EQ(space.commit(slot + 0x4D000, 0x1000, kPageReadWrite | kPageGuard), kErrorSuccess);
    ASSERT_EQ(space.commit(slot + 0x4E000, 0x2000, kPageReadWrite), kErrorSuccess);
    ASSERT_EQ(space.reserve(slot + 0x50000, 0x10000, kMemPrivate, kPageNoAccess).error,
              kErrorSuccess);
    // A committed no-access page forms its own block, apart from the reserved pages around it. The
    // blocks become 0x50000 reserved, 0x54000 no-access, 0x55000 read-write and 0x57000 reserved,
    // which is the pattern 0, 1, 4, 0.
    ASSERT_EQ(space.commit(slot + 0x54000, 0x1000, kPageNoAccess), kErrorSuccess);
    ASSERT_EQ(space.commit(slot + 0x55000, 0x2000, kPageReadWrite), kErrorSuccess);
    ASSERT_EQ(space.allocate(slot + 0x60000, 0x2000, kMemImage, kPageExecuteWriteCopy).error,
              kErrorSuccess);
    // Splits the image into two blocks, while its allocation protection stays as first given.
    ASSERT_EQ(space.protect(slot + 0x61000, 0x1000, kPageExecuteRead), kErrorSuccess);

    struct Case {
        const char* what;
        uint32_t address;
        Record block, summary;
    };
    // Each address lies inside its region, to show how the forms differ. For the reserved case,
    // the block runs from 0x12000 to 0x30000, or 0x1E000 bytes, while the summary goes back to
    // 0x10000 and reports 0x20000.
    const Case cases[] = {
        {"free",
         slot + 0x8000,
         {0, 0, 0, kMemFree, 0, 0, 0},
         {slot + 0x8000, 0, 0x8000, kMemFree, 0, 0, 0}},
        {"reserved",
         slot + 0x12000,
         {slot + 0x12000, kPageReadWrite, 0x1E000, kMemReserve, 0, 0, 0},
         {slot + 0x10000, kPageReadWrite, 0x20000, kMemPrivate, 1, 0, 0}},
        {"committed",
         slot + 0x31000,
         {slot + 0x31000, kPageReadWrite, 0x2000, kMemPrivate, 0, 0, 0},
         {slot + 0x30000, kPageReadWrite, 0x3000, kMemPrivate, 1, 0, 0}},
        {"stack with a guard page",
         slot + 0x4D000,
         {slot + 0x4D000, kPageReadWrite | kPageGuard, 0x1000, kMemPrivate, 0, 0, 0},
         {slot + 0x40000, kPageNoAccess, 0x10000, kMemPrivate, 3, 1, 1}},
        {"stack shape without a guard",
         slot + 0x58000,
         {slot + 0x58000, kPageNoAccess, 0x8000, kMemReserve, 0, 0, 0},
         {slot + 0x50000, kPageNoAccess, 0x10000, kMemPrivate, 4, 0, 1}},
        {"image",
         slot + 0x61000,
         {slot + 0x61000, kPageExecuteRead, 0x1000, kMemImage, 0, 0, 0},
         {slot + 0x60000, kPageExecuteWriteCopy, 0x2000, kMemImage, 2, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(blockForm(space, c.address), c.block);
        EXPECT_EQ(summaryForm(space, c.address), c.summary);
    }
}

} // namespace
} // namespace kinglet::emulator
