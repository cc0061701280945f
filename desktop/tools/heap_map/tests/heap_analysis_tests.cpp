// The analysis, the table's texts and the picture's categories and shades.
#include "heap_block_builder.h"
#include "kinglet/heap_map/heap_analysis.h"
#include "kinglet/heap_map/heap_picture.h"
#include "kinglet/heap_map/heap_table.h"

#include <gtest/gtest.h>

namespace kinglet::heap_map {
namespace {

using testing::MakeBlocks;

// In these tests red stands for fragmented, blue for allocated and white for free blocks; the
// darker colour of each pair is the second shade.
constexpr Rgb kRed{255, 0, 0}, kDarkRed{200, 0, 0};
constexpr Rgb kBlue{0, 0, 255}, kDarkBlue{0, 0, 200};
constexpr Rgb kWhite{255, 255, 255}, kGrey{200, 200, 200};

TEST(HeapAnalysis, GroupsByHeapAndLaysBlocksEndToEnd) {
    // Out of address order, two heaps, a gap of 0x100 bytes before 0x2200.
    const Heaps heaps = AnalyseHeapBlocks(MakeBlocks({
        {0x2200, 0x40, false, 7},
        {0x2000, 0x100, true, 7},
        {0x9000, 0x20, false, 3},
        {0x2100, 0x10, false, 7},
    }));
    ASSERT_EQ(heaps.size(), 2u);
    const HeapInfo& heap = heaps.at(7);
    EXPECT_EQ(heap.heapId, 7u);
    EXPECT_EQ(heap.base, 0x2000u);
    // 0x100 + 0x10 + 0x40: only the blocks' own bytes count, not the hole between them.
    EXPECT_EQ(heap.capacity, 0x150u);
    EXPECT_EQ(heap.free, 0x100u);
    std::vector<uint32_t> positions;
    for (const HeapBlock& block : heap.blocks) {
        positions.push_back(block.layoutPosition);
    }
    // The last block follows the 0x10 bytes at 0x2100 directly, so it is laid out at 0x2110
    // although its address is 0x2200.
    EXPECT_EQ(positions, (std::vector<uint32_t>{0x2000, 0x2100, 0x2110}));
    EXPECT_EQ(heaps.at(3).base, 0x9000u);
    // The only block of heap 3 is allocated.
    EXPECT_EQ(heaps.at(3).free, 0u);
}

TEST(HeapAnalysis, ALaterRecordOfTheSameBlockReplacesTheEarlierOne) {
    // The two records differ in both size and state, so the totals show which one was kept.
    // Neither names a heap, which puts them in heap 1, the builder's default.
    const Heaps heaps =
        AnalyseHeapBlocks(MakeBlocks({{0x1000, 0x40, true}, {0x1000, 0x80, false}}));
    const HeapInfo& heap = heaps.at(1);
    ASSERT_EQ(heap.blocks.size(), 1u);
    EXPECT_EQ(heap.capacity, 0x80u);
    EXPECT_EQ(heap.free, 0u);
}

TEST(HeapTable, SizeTextsCutTheirHundredths) {
    // The values sit on both sides of each change of unit. 1048575 bytes are 1023 KB and 1023
    // bytes, and 1023 * 100 / 1024 is cut to 99; rounding would give 1024.00 KB.
    const std::pair<uint32_t, const char*> cases[] = {
        {0, "0 Bytes"},       {1023, "1023 Bytes"},       {1024, "1.00 KB"},
        {1536, "1.50 KB"},    {1048575, "1023.99 KB"},    {1048576, "1.00 MB"},
        {1572864, "1.50 MB"}, {0xFFFFFFFF, "4095.99 MB"},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(SizeText(bytes), text) << bytes;
    }
}

TEST(HeapTable, FreePercentShowsTenthsOnlyWhenNotZero) {
    struct Case {
        uint32_t free, capacity;
        const char* text;
    };
    // 1 of 1001 is less than one tenth of a percent and is cut to 0, whose tenth is not shown. The
    // pair just below full comes to 999 tenths, so it must not read 100%.
    const Case cases[] = {
        {1, 3, "33.3%"},
        {50, 100, "50%"},
        {0, 4096, "0%"},
        {4096, 4096, "100%"},
        {1, 1000, "0.1%"},
        {1, 1001, "0%"},
        // free x 1000 passes 32 bits here.
        {6u << 20, 8u << 20, "75%"},
        {0xFFFFFFF0, 0xFFFFFFFF, "99.9%"},
        // A heap whose blocks add up to nothing.
        {0, 0, "0%"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FreePercentText(c.free, c.capacity), c.text) << c.free << "/" << c.capacity;
    }
}

TEST(HeapTable, OneRowPerHeapInAscendingHeapId) {
    const auto rows = HeapTableRows(AnalyseHeapBlocks(MakeBlocks({
        {0x5000, 0x600, true, 0x00A3C0B0},
        {0x5600, 0x200, false, 0x00A3C0B0},
        {0x1000, 0x40, false, 0x10},
    })));
    // Heap 0x10 comes last in the records but first in the table.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].heapIdText, "00000010");
    EXPECT_EQ(rows[1].heapId, 0x00A3C0B0u);
    EXPECT_EQ(rows[1].heapIdText, "00A3C0B0");
    // 0x600 + 0x200 = 2048 bytes, of which 0x600 = 1536 are free.
    EXPECT_EQ(rows[1].capacityText, "2.00 KB");
    EXPECT_EQ(rows[1].freeText, "1.50 KB");
    EXPECT_EQ(rows[1].freePercentText, "75%");
}

// Paints a whole heap and returns its colours in block order. The specs must leave the heap id at
// its default, since only heap 1 is looked up.
std::vector<Rgb> ColoursOf(const std::vector<testing::BlockSpec>& specs) {
    const Heaps heaps = AnalyseHeapBlocks(MakeBlocks(specs));
    std::vector<Rgb> colours;
    // The 32-bit address space is 1 << 28 units of 16 bytes, so this range cuts off none of the
    // cases' blocks.
    for (const PictureSegment& segment : VisibleSegments(heaps.at(1), 0, 1 << 30)) {
        colours.push_back(ColourOf(segment.brush));
    }
    return colours;
}

TEST(HeapPicture, CategoriesAndAlternatingShades) {
    struct Case {
        const char* what;
        std::vector<testing::BlockSpec> blocks;
        std::vector<Rgb> colours;
    };
    // Each case pins one rule: touching free blocks are fragmented, the shade alternates within a
    // category, and a change of category starts again at the first shade. In the last case the
    // block at 0x1060 touches only an allocated one, so it is plain free.
    const Case cases[] = {
        {"two adjacent free blocks",
         {{0x1000, 0x40, true}, {0x1040, 0x40, true}},
         {kRed, kDarkRed}},
        {"a free block between allocated ones",
         {{0x1000, 0x40, false}, {0x1040, 0x40, true}, {0x1080, 0x40, false}},
         {kBlue, kWhite, kBlue}},
        {"three allocated blocks in a row",
         {{0x1000, 0x40, false}, {0x1040, 0x40, false}, {0x1080, 0x40, false}},
         {kBlue, kDarkBlue, kBlue}},
        {"free blocks apart in memory are free, not fragmented",
         {{0x1000, 0x40, true}, {0x1100, 0x40, true}},
         {kWhite, kGrey}},
        {"a fragmented pair then a lone free block after an allocated one",
         {{0x1000, 0x20, true}, {0x1020, 0x20, true}, {0x1040, 0x20, false}, {0x1060, 0x20, true}},
         {kRed, kDarkRed, kBlue, kWhite}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ColoursOf(c.blocks), c.colours) << c.what;
    }
}

TEST(HeapPicture, SegmentsCloseRoundingGapsAndGiveSmallBlocksOneUnit) {
    // 8 bytes: one unit. 0x18 bytes: one unit, leaving half a unit behind,
    // which the next segment takes back by starting earlier.
    const Heaps heaps = AnalyseHeapBlocks(
        MakeBlocks({{0x1000, 8, false}, {0x1008, 0x18, true}, {0x1020, 0x40, false}}));
    const auto segments = VisibleSegments(heaps.at(1), 0, 100);
    ASSERT_EQ(segments.size(), 3u);
    EXPECT_EQ(segments[0].left, 0);
    EXPECT_EQ(segments[0].width, 1);
    EXPECT_EQ(segments[1].left, 0); // overlaps: 0x8 / 16 is column 0
    EXPECT_EQ(segments[1].width, 1);
    EXPECT_EQ(segments[2].left, 1); // 0x20 / 16 = 2, pulled back to the end at 1
    // 0x40 / 16 = 4 units, plus the one taken back on the left; the right edge stays at 6.
    EXPECT_EQ(segments[2].width, 5);
}

TEST(HeapPicture, OnlyVisibleSegmentsButShadesCountedFromTheStart) {
    std::vector<testing::BlockSpec> specs;
    for (uint32_t i = 0; i < 10; ++i) {
        specs.push_back({0x1000 + i * 0x100, 0x100, false}); // 16 units each
    }
    const Heaps heaps = AnalyseHeapBlocks(MakeBlocks(specs));
    // The view begins inside block 2 and ends inside block 3. Both come back whole, not clipped to
    // 40 and 60.
    const auto segments = VisibleSegments(heaps.at(1), 40, 60);
    ASSERT_EQ(segments.size(), 2u); // blocks 2 (32..48) and 3 (48..64)
    EXPECT_EQ(segments[0].left, 32);
    // Blocks 0 and 1 are not returned but still take part in the alternation, so scrolling does
    // not change a block's colour.
    EXPECT_EQ(segments[0].brush.shade, 0); // even blocks take the first shade
    EXPECT_EQ(segments[1].brush.shade, 1);
}

TEST(HeapPicture, CategorySummaryCountsBytesAndBlocks) {
    const Heaps heaps = AnalyseHeapBlocks(MakeBlocks({
        {0x1000, 0x20, true},
        {0x1020, 0x30, true},
        {0x1050, 0x100, false},
        {0x1150, 0x10, true},
    }));
    const CategorySummary summary = SummariseCategories(heaps.at(1));
    // The blocks at 0x1000 and 0x1020 touch: 0x20 + 0x30 = 0x50 bytes.
    EXPECT_EQ(summary[int(BlockCategory::Fragmented)].bytes, 0x50u);
    EXPECT_EQ(summary[int(BlockCategory::Fragmented)].blocks, 2u);
    EXPECT_EQ(summary[int(BlockCategory::Allocated)].bytes, 0x100u);
    // The free block at 0x1150 has only the allocated block below it, so it does not join the
    // fragmented ones.
    EXPECT_EQ(summary[int(BlockCategory::Free)].bytes, 0x10u);
    EXPECT_EQ(summary[int(BlockCategory::Free)].blocks, 1u);
}

} // namespace
} // namespace kinglet::heap_map
