// Zoom, the scroll bar's two ways of counting, scroll messages and dragging.
#include "kinglet/heap_map/heap_map_scroll.h"

#include <gtest/gtest.h>

namespace kinglet::heap_map {
namespace {

constexpr int32_t kWidth = 500;

// A control 500 pixels wide showing a heap of 1 MB (65,536 units).
HeapMapScroll ShowingOneMegabyte(int32_t zoom) {
    HeapMapScroll scroll;
    scroll.SetClient(kWidth, 120);
    scroll.ShowHeap(1u << 20);
    scroll.SetZoom(zoom);
    return scroll;
}

TEST(HeapMapScroll, ZoomTextMustBeAnIntegerFromOneTo100000) {
    EXPECT_EQ(ParseZoom("1"), 1);
    EXPECT_EQ(ParseZoom("100000"), 100000);
    for (const char* refused : {"0", "100001", "-3", "", "2x", " 5", "1.5", "99999999999"}) {
        EXPECT_FALSE(ParseZoom(refused)) << refused;
    }
}

TEST(HeapMapScroll, ZoomOneFitsTheWholeHeap) {
    const HeapMapScroll scroll = ShowingOneMegabyte(1);
    EXPECT_EQ(scroll.BarMaximum(), 0);
    EXPECT_FALSE(scroll.BigRange());
    EXPECT_EQ(scroll.LogicalClientWidth(), 65536);
    EXPECT_EQ(scroll.DeviceX(65536), kWidth);
}

TEST(HeapMapScroll, PixelRangeUpTo65535ThenControlWidths) {
    struct Case {
        int32_t zoom;
        bool bigRange;
        int64_t maximum;
    };
    // 131 x 500 - 500 = 65,000 pixels; 133 x 500 - 500 = 66,000 is too many for
    // a 16-bit thumb, so the bar counts the 132 control widths instead.
    const Case cases[] = {
        {2, false, 500}, {131, false, 65000}, {133, true, 132}, {100000, true, 99999}};
    for (const Case& c : cases) {
        const HeapMapScroll scroll = ShowingOneMegabyte(c.zoom);
        EXPECT_EQ(scroll.PictureWidth(), int64_t{c.zoom} * kWidth) << c.zoom;
        EXPECT_EQ(scroll.BigRange(), c.bigRange) << c.zoom;
        EXPECT_EQ(scroll.BarMaximum(), c.maximum) << c.zoom;
    }
}

TEST(HeapMapScroll, BarValuesAndLogicalPositionsConvertBothWays) {
    const HeapMapScroll pixels = ShowingOneMegabyte(4); // 2,000 px over 65,536 units
    EXPECT_EQ(pixels.BarValueOf(32768), 1000);
    EXPECT_EQ(pixels.LogicalOf(1000), 32768);
    EXPECT_EQ(pixels.LogicalOf(1), 32); // 32.768 cut

    const HeapMapScroll widths = ShowingOneMegabyte(200); // 100,000 px, counted in widths
    ASSERT_TRUE(widths.BigRange());
    EXPECT_EQ(widths.BarValueOf(32768), 100);
    EXPECT_EQ(widths.LogicalOf(100), 32768);
    EXPECT_EQ(widths.LogicalOf(199), 65208); // the last width starts 328 units before the end
}

TEST(HeapMapScroll, ScrollMessagesMoveWithinTheRange) {
    HeapMapScroll scroll = ShowingOneMegabyte(4); // bar 0..1500, a page is 500 pixels
    EXPECT_FALSE(scroll.Scroll(ScrollRequest::LineLeft));
    EXPECT_TRUE(scroll.Scroll(ScrollRequest::LineRight));
    EXPECT_EQ(scroll.BarValue(), 1);
    EXPECT_EQ(scroll.ScrollPosition(), 32);
    EXPECT_TRUE(scroll.Scroll(ScrollRequest::PageRight));
    EXPECT_EQ(scroll.BarValue(), 501);
    EXPECT_TRUE(scroll.Scroll(ScrollRequest::Thumb, 1400));
    EXPECT_TRUE(scroll.Scroll(ScrollRequest::PageRight));
    EXPECT_EQ(scroll.BarValue(), 1500);
    EXPECT_FALSE(scroll.Scroll(ScrollRequest::RightEnd));
    EXPECT_EQ(scroll.ScrollPosition(), 49152);
    EXPECT_TRUE(scroll.Scroll(ScrollRequest::LeftEnd));
    EXPECT_EQ(scroll.ScrollPosition(), 0);

    HeapMapScroll widths = ShowingOneMegabyte(200);
    EXPECT_TRUE(widths.Scroll(ScrollRequest::PageRight));
    EXPECT_EQ(widths.BarValue(), 10); // ten control widths
}

TEST(HeapMapScroll, ZoomingOutPullsThePositionBackIntoRange) {
    HeapMapScroll scroll = ShowingOneMegabyte(4);
    scroll.Scroll(ScrollRequest::RightEnd);
    scroll.SetZoom(2); // range 0..500 pixels, the position at most 16,384 units
    EXPECT_EQ(scroll.ScrollPosition(), 32768);
    EXPECT_EQ(scroll.BarValue(), 500);
    scroll.SetZoom(1);
    EXPECT_EQ(scroll.ScrollPosition(), 0);
}

TEST(HeapMapScroll, DraggingMovesThePictureWithTheMouse) {
    HeapMapScroll scroll = ShowingOneMegabyte(4); // a pixel is 32.768 units
    scroll.Scroll(ScrollRequest::Thumb, 1000);
    const int64_t start = scroll.ScrollPosition();
    scroll.BeginDrag(300);
    EXPECT_TRUE(scroll.DragTo(200)); // dragged left: the picture moves on to the right
    EXPECT_EQ(scroll.ScrollPosition(), start + 3276);
    EXPECT_EQ(scroll.BarValue(), scroll.BarValueOf(start + 3276));
    EXPECT_FALSE(scroll.DragTo(-2000)); // would pass the end: nothing
    EXPECT_TRUE(scroll.DragTo(1300));
    EXPECT_EQ(scroll.ScrollPosition(), start - 32768);
    EXPECT_FALSE(scroll.DragTo(1400)); // before the heap's first column
    scroll.EndDrag();
    EXPECT_FALSE(scroll.DragTo(0));
}

TEST(HeapMapScroll, AHeapSmallerThanOneUnitDividesByNothing) {
    HeapMapScroll scroll;
    scroll.SetClient(kWidth, 120);
    scroll.ShowHeap(8);
    scroll.SetZoom(3);
    EXPECT_EQ(scroll.HeapExtent(), 0);
    EXPECT_EQ(scroll.BarValueOf(1), 1500);
    EXPECT_EQ(scroll.LogicalOf(700), 0);
    EXPECT_EQ(scroll.LogicalX(400), 0);
}

} // namespace
} // namespace kinglet::heap_map
