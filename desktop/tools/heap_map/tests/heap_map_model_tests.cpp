// The heap map window's model: analysis of the process selected now, the
// heap kept across analyses, Compact, block details and the painted pixels.
#include "heap_block_builder.h"
#include "kinglet/heap_map/heap_map_model.h"

#include <gtest/gtest.h>
#include <map>
#include <set>

namespace kinglet::heap_map {
namespace {

using testing::BlockSpec;
using testing::MakeBlocks;

// The program as the heap map sees it: a process selection and its heap blocks.
class ProcessListSource final : public IHeapMapSource {
public:
    std::optional<ProcessChoice> selected;
    std::map<uint32_t, std::vector<BlockSpec>> blocks; // by process id
    bool compactSucceeds = true;
    int fetches = 0;
    std::vector<uint32_t> compacted;

    std::optional<ProcessChoice> SelectedProcess() override { return selected; }
    std::vector<protocol::HeapBlockRecord> FetchHeapBlocks(uint32_t processId) override {
        ++fetches;
        return MakeBlocks(blocks[processId]);
    }
    bool CompactHeaps(uint32_t processId) override {
        compacted.push_back(processId);
        return compactSucceeds;
    }
};

class HeapMapModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        source.blocks[0x42] = {{0x1000, 0x100, false, 0x10},
                               {0x1100, 0x300, true, 0x10},
                               {0x8000, 0x40, false, 0x20},
                               {0x8040, 8, false, 0x20},
                               {0x8048, 0x38, true, 0x20}};
        source.blocks[0x77] = {{0x4000, 0x80, false, 0x20}, {0x4080, 0x80, false, 0x30}};
        source.selected = ProcessChoice{0x42, "shell.exe"};
        model.Scroll().SetClient(100, 40);
    }

    ProcessListSource source;
    HeapMapModel model{source};
};

TEST_F(HeapMapModelTest, StartsEmptyAndTitledHeapMap) {
    EXPECT_EQ(model.Title(), "Heap Map");
    EXPECT_TRUE(model.Rows().empty());
    EXPECT_EQ(model.SelectedHeap(), nullptr);
    EXPECT_TRUE(model.PaintSegments().empty());
}

TEST_F(HeapMapModelTest, AnalysisTitlesTheWindowAndShowsTheFirstHeap) {
    model.Analyse();
    EXPECT_EQ(model.Title(), "Heap Map - shell.exe [PID:00000042]");
    ASSERT_EQ(model.Rows().size(), 2u);
    EXPECT_EQ(model.Rows()[0].capacityText, "1.00 KB");
    EXPECT_EQ(model.Rows()[0].freePercentText, "75%");
    EXPECT_EQ(model.SelectedRow(), 0u);
    ASSERT_NE(model.SelectedHeap(), nullptr);
    EXPECT_EQ(model.SelectedHeap()->heapId, 0x10u);
    EXPECT_EQ(model.Scroll().HeapExtent(), 64);
}

TEST_F(HeapMapModelTest, AnotherAnalysisKeepsTheHeapOrFallsBackToTheFirstRow) {
    model.Analyse();
    model.SelectHeap(0x20);
    source.selected = ProcessChoice{0x77, "calc.exe"}; // another process selected meanwhile
    model.Analyse();
    EXPECT_EQ(model.Title(), "Heap Map - calc.exe [PID:00000077]");
    EXPECT_EQ(model.SelectedRow(), 0u); // heap 0x20 is row 0 of calc.exe too
    EXPECT_EQ(model.SelectedHeap()->heapId, 0x20u);
    model.SelectHeap(0x30);
    source.selected = ProcessChoice{0x42, "shell.exe"}; // no heap 0x30 there
    model.Analyse();
    EXPECT_EQ(model.SelectedHeap()->heapId, 0x10u);
}

TEST_F(HeapMapModelTest, NoProcessSelectedEmptiesTheWindow) {
    model.Analyse();
    source.selected.reset();
    model.Analyse();
    EXPECT_EQ(model.Title(), "Heap Map");
    EXPECT_TRUE(model.Rows().empty());
    EXPECT_EQ(model.SelectedHeap(), nullptr);
    EXPECT_EQ(source.fetches, 1);
}

TEST_F(HeapMapModelTest, CompactAnalysesAgainOnlyWhenTheRequestSucceeded) {
    source.compactSucceeds = false;
    EXPECT_FALSE(model.Compact());
    EXPECT_EQ(source.fetches, 0);
    source.compactSucceeds = true;
    EXPECT_TRUE(model.Compact());
    EXPECT_EQ(source.fetches, 1);
    EXPECT_EQ(source.compacted, (std::vector<uint32_t>{0x42, 0x42}));
    source.selected.reset();
    EXPECT_FALSE(model.Compact());
    EXPECT_EQ(source.compacted.size(), 2u);
}

TEST_F(HeapMapModelTest, BlockDetailsUnderTheMouse) {
    model.Analyse();
    model.SelectHeap(0x20); // 0x80 bytes: 8 units over 100 pixels
    ASSERT_EQ(model.Scroll().HeapExtent(), 8);
    EXPECT_TRUE(model.HoverAt(10)); // unit 0: the 0x40-byte block
    EXPECT_EQ(model.BaseAddressText(), "0x00008000");
    EXPECT_EQ(model.BlockSizeText(), "0x40 (64)");
    EXPECT_FALSE(model.HoverAt(40)); // still unit 3 of the same block
    // Unit 4 is where the 8-byte block starts; its span is empty, so the next
    // block (0x38 bytes, laid out from 0x8048, units 4 to 6) is picked.
    EXPECT_TRUE(model.HoverAt(55));
    EXPECT_EQ(model.BaseAddressText(), "0x00008048");
    EXPECT_EQ(model.BlockSizeText(), "0x38 (56)");
    EXPECT_FALSE(model.HoverAt(99)); // unit 7 is the rounding rest of the last block
    EXPECT_EQ(model.HoveredBlock(), nullptr);
    EXPECT_EQ(model.BaseAddressText(), "0x00008048"); // the details stay shown
    std::set<uint32_t> picked;
    for (int x = 0; x < 100; ++x) {
        model.HoverAt(x);
        if (model.HoveredBlock() != nullptr) {
            picked.insert(model.HoveredBlock()->Address());
        }
    }
    EXPECT_EQ(picked, (std::set<uint32_t>{0x8000, 0x8048})); // never the 8-byte block
    model.SelectHeap(0x10);
    EXPECT_EQ(model.HoveredBlock(), nullptr);
    EXPECT_EQ(model.BaseAddressText(), "");
}

TEST_F(HeapMapModelTest, PaintedPixelsFollowZoomAndScroll) {
    model.Analyse(); // heap 0x10: 16 allocated units, then 48 free
    auto segments = model.PaintSegments();
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_EQ(segments[0].left, 0);
    EXPECT_EQ(segments[0].right, 25); // 16 of 64 units over 100 pixels
    EXPECT_EQ(segments[0].colour, (Rgb{0, 0, 255}));
    EXPECT_EQ(segments[1].right, 100);
    EXPECT_EQ(segments[1].colour, (Rgb{255, 255, 255}));

    model.Scroll().SetZoom(8);                        // 800 pixels, the bar counts pixels
    model.Scroll().Scroll(ScrollRequest::Thumb, 150); // from unit 12
    segments = model.PaintSegments();
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_EQ(segments[0].left, 0);
    EXPECT_EQ(segments[0].right, 50);
    EXPECT_EQ(segments[1].left, 50);
    EXPECT_EQ(segments[1].right, 100);
}

} // namespace
} // namespace kinglet::heap_map
