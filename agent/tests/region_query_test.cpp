#include "region_query.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace kinglet::agent {
namespace {

using ceapi::MemoryBasicInformation;

// An address space made of runs of pages; anything outside them is free.
class FakeAddressSpace {
public:
    struct Run {
        uint32_t base;
        uint32_t size;
        uint32_t allocationBase;
        uint32_t allocationProtect;
        uint32_t state;
        uint32_t protect;
        uint32_t type;
    };

    explicit FakeAddressSpace(std::vector<Run> runs) : m_runs(std::move(runs)) {}

    // The returned function refers to this object, so the address space must outlive it.
    MemoryQuery Query() const {
        return [this](uint32_t address, MemoryBasicInformation& info) {
            // Queries are answered for whole pages: 0x42001 is looked up as 0x42000.
            const uint32_t page = address & ~0xFFFu;
            for (const Run& run : m_runs) {
                // The first comparison keeps the subtraction from wrapping, and comparing the
                // offset avoids computing base + size, which could overflow near the top of the
                // address space.
                if (page >= run.base && page - run.base < run.size) {
                    info = {run.base, run.allocationBase, run.allocationProtect,
                            run.size, run.state,          run.protect,
                            run.type};
                    return true;
                }
            }
            // A page in no run is answered as one free page of 0x1000 bytes, not as a failure.
            info = {page, 0, 0, 0x1000, ceapi::kMemFree, ceapi::kPageNoAccess, 0};
            return true;
        };
    }

private:
    std::vector<Run> m_runs;
};

constexpr uint32_t kCommit = ceapi::kMemCommit;
constexpr uint32_t kReserve = ceapi::kMemReserve;
constexpr uint32_t kPrivate = ceapi::kMemPrivate;

// Starts from a fresh record and expects success, so the failing query is tested without this
// helper.
RegionInfo Query(const FakeAddressSpace& space, uint32_t address) {
    RegionInfo region;
    EXPECT_TRUE(QueryRegion(space.Query(), address, region));
    return region;
}

TEST(RegionQueryTest, StackShapedAllocationWithoutGuardIsAStack) {
    // Reserved, no access, read-write, reserved: the shape of a thread stack.
    FakeAddressSpace space({
        {0x10000, 0x1000, 0x10000, 1, kReserve, 0, kPrivate},
        {0x11000, 0x1000, 0x10000, 1, kCommit, ceapi::kPageNoAccess, kPrivate},
        {0x12000, 0x2000, 0x10000, 1, kCommit, ceapi::kPageReadWrite, kPrivate},
        {0x14000, 0x1000, 0x10000, 1, kReserve, 0, kPrivate},
    });
    // The address is 0x12344, inside the third block, yet the summary starts at the allocation
    // base. The sizes add up to 0x1000 + 0x1000 + 0x2000 + 0x1000 = 0x5000, and the protection is
    // the allocation's 1, not the block's.
    RegionInfo summary = Query(space, 0x12345 & ~1u);
    EXPECT_EQ(summary.base, 0x10000u);
    EXPECT_EQ(summary.protection, 1u);
    EXPECT_EQ(summary.size, 0x5000u);
    EXPECT_EQ(summary.type, kPrivate);
    EXPECT_EQ(summary.blockCount, 4u);
    EXPECT_EQ(summary.guardCount, 0u);
    EXPECT_EQ(summary.stackFlag, 1u);
}

// The allocation's blocks, summed once, are the blocks that a query of each
// block's address gives, and the summary is the one that a summary query gives.
TEST(RegionQueryTest, AllocationBlocksAreTheBlocksOfTheirOwnQueries) {
    FakeAddressSpace space({
        {0x30000, 0x1000, 0x30000, 4, kReserve, 0, kPrivate},
        {0x31000, 0x3000, 0x30000, 4, kCommit, ceapi::kPageReadWrite | ceapi::kPageGuard,
         ceapi::kMemImage},
        {0x34000, 0x1000, 0x30000, 4, kCommit, ceapi::kPageNoAccess, kPrivate},
        {0x35000, 0x1000, 0x35000, 4, kCommit, ceapi::kPageReadWrite, kPrivate},
    });
    int queries = 0;
    const MemoryQuery counted = [&](uint32_t address, MemoryBasicInformation& info) {
        ++queries;
        return space.Query()(address, info);
    };
    RegionInfo summary;
    std::vector<RegionInfo> blocks;
    ASSERT_TRUE(QueryAllocation(counted, 0x30000, summary, blocks));
    const RegionInfo expected = Query(space, 0x30000);
    EXPECT_EQ(std::memcmp(&summary, &expected, sizeof summary), 0);
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_LE(queries, 1 + 4); // the first block twice, then one each and the end's
    uint32_t at = 0x30000;
    for (const RegionInfo& block : blocks) {
        const RegionInfo alone = Query(space, at | 1);
        EXPECT_EQ(std::memcmp(&block, &alone, sizeof block), 0) << std::hex << at;
        at += alone.size;
    }
    // Free space sums up with no blocks.
    ASSERT_TRUE(QueryAllocation(space.Query(), 0x80000, summary, blocks));
    EXPECT_EQ(summary.type, ceapi::kMemFree);
    EXPECT_TRUE(blocks.empty());
}

TEST(RegionQueryTest, GuardPagesCountAndMakeAStack) {
    FakeAddressSpace space({
        {0x20000, 0x1000, 0x20000, 4, kCommit, ceapi::kPageReadWrite | ceapi::kPageGuard, kPrivate},
        {0x21000, 0x1000, 0x20000, 4, kCommit, ceapi::kPageReadWrite, kPrivate},
        // Another allocation right behind: not part of the summary.
        {0x22000, 0x1000, 0x22000, 4, kCommit, ceapi::kPageReadWrite, kPrivate},
    });
    // The walk stops where the allocation base changes to 0x22000, so two blocks of 0x1000 are
    // counted. One guard page is enough for the stack flag, even with fewer than four blocks.
    RegionInfo summary = Query(space, 0x20000);
    EXPECT_EQ(summary.blockCount, 2u);
    EXPECT_EQ(summary.size, 0x2000u);
    EXPECT_EQ(summary.guardCount, 1u);
    EXPECT_EQ(summary.stackFlag, 1u);
}

TEST(RegionQueryTest, PrivateTypeGivesWayToTheTypeOfLaterBlocks) {
    FakeAddressSpace space({
        {0x30000, 0x1000, 0x30000, 2, kCommit, 2, kPrivate},
        {0x31000, 0x1000, 0x30000, 2, kCommit, 2, ceapi::kMemImage},
        {0x32000, 0x1000, 0x30000, 2, kCommit, 2, ceapi::kMemMapped},
    });
    // The first block's private type is replaced by the second's image type; the third block's
    // mapped type no longer changes it. Three blocks without a guard page are not a stack.
    RegionInfo summary = Query(space, 0x30000);
    EXPECT_EQ(summary.type, ceapi::kMemImage);
    EXPECT_EQ(summary.stackFlag, 0u);
}

TEST(RegionQueryTest, BlockFormByState) {
    FakeAddressSpace space({
        {0x40000, 0x1000, 0x40000, 4, kReserve, 0, kPrivate},
        {0x41000, 0x3000, 0x40000, 4, kCommit, ceapi::kPageExecuteRead, ceapi::kMemImage},
    });
    // The lowest address bit asks for the block form. A reserved block has no protection of its
    // own, and its type field holds the reserve state, 0x2000, instead of kPrivate.
    RegionInfo reserved = Query(space, 0x40000 | 1);
    EXPECT_EQ(reserved.base, 0x40000u);
    EXPECT_EQ(reserved.protection, 4u); // the allocation's protection
    EXPECT_EQ(reserved.type, 0x2000u);
    RegionInfo committed = Query(space, 0x42001);
    EXPECT_EQ(committed.base, 0x41000u);
    EXPECT_EQ(committed.protection, ceapi::kPageExecuteRead);
    EXPECT_EQ(committed.size, 0x3000u);
    EXPECT_EQ(committed.type, ceapi::kMemImage);
    // The block form does not count blocks, so this stays 0.
    EXPECT_EQ(committed.blockCount, 0u);
}

// The summary keeps the page's base and size, while the block form leaves both at 0. In both, the
// type field holds the free state, 0x10000.
TEST(RegionQueryTest, FreeRegionInBothForms) {
    FakeAddressSpace space({});
    RegionInfo summary = Query(space, 0x50000);
    EXPECT_EQ(summary.base, 0x50000u);
    EXPECT_EQ(summary.size, 0x1000u);
    EXPECT_EQ(summary.type, 0x10000u);
    EXPECT_EQ(summary.blockCount, 0u);
    RegionInfo block = Query(space, 0x50001);
    EXPECT_EQ(block.base, 0u);
    EXPECT_EQ(block.size, 0u);
    EXPECT_EQ(block.type, 0x10000u);
}

TEST(RegionQueryTest, KernelSlotBlocksGetTheirAllocationBaseInTheSlot) {
    // The kernel reports this allocation base relative to its slot.
    FakeAddressSpace space({
        {0xC2010000, 0x1000, 0x00010000, 2, kCommit, 2, kPrivate},
        {0xC2011000, 0x1000, 0x00010000, 2, kCommit, 2, kPrivate},
    });
    // The slot part 0xC2000000 of the address is added to the reported 0x00010000, giving
    // 0xC2010000. Both blocks must still be recognised as one allocation.
    RegionInfo summary = Query(space, 0xC2010000);
    EXPECT_EQ(summary.base, 0xC2010000u);
    EXPECT_EQ(summary.blockCount, 2u);
}

TEST(RegionQueryTest, FailedQueryGivesNoRecord) {
    RegionInfo region;
    // The 7 is a marker: it has to survive, which shows that a failed query leaves the caller's
    // record untouched.
    region.base = 7;
    EXPECT_FALSE(
        QueryRegion([](uint32_t, MemoryBasicInformation&) { return false; }, 0x1000, region));
    EXPECT_EQ(region.base, 7u);
}

// The arguments are the guard count, the block count and the protections of the first four blocks.
// Without a guard page it takes four blocks in the order 0, 1, 4, 0; three blocks, or 4 before 1,
// are refused. With a guard page neither count nor order matters.
TEST(RegionQueryTest, StackRuleNeedsFourBlocksInTheStackOrder) {
    EXPECT_TRUE(LooksLikeStack(0, 4, {0, 1, 4, 0}));
    EXPECT_TRUE(LooksLikeStack(1, 1, {0, 0, 0, 4}));
    EXPECT_FALSE(LooksLikeStack(0, 3, {0, 1, 4, 0}));
    EXPECT_FALSE(LooksLikeStack(0, 4, {0, 4, 1, 0}));
}

} // namespace
} // namespace kinglet::agent
