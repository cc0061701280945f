// Columns, caret cells and hit tests of the hex editor in pixels.
#include "kinglet/tools/hex_layout.h"

#include <gtest/gtest.h>

namespace kinglet::tools {
namespace {

// The bytes are all zero because these tests look at positions only; four rows fit in the window.
HexEditModel SixteenWide(std::size_t size) {
    HexEditModel model;
    model.SetRowWidth(16);
    model.SetWindowRows(4);
    model.SetData(std::vector<uint8_t>(size));
    return model;
}

TEST(HexLayout, ColumnsFollowTheAddressDigitsAndTheRowWidth) {
    const HexEditModel model = SixteenWide(64);
    const HexLayout wide(model, {7, 14});
    // Eight address digits and a blank: 9 * 7.
    EXPECT_EQ(wide.HexColumnX(), 63);
    EXPECT_EQ(wide.CharacterColumnX(), 63 + 16 * 3 * 7);
    EXPECT_EQ(wide.ContentWidth(), 63 + 16 * 4 * 7);
    // Only whole rows count: seven take 98 of the 100 pixels.
    EXPECT_EQ(wide.RowsThatFit(100), 7);
    const HexLayout narrow(model, {7, 14, false});
    // Short addresses have four digits here, so 5 * 7.
    EXPECT_EQ(narrow.HexColumnX(), 35);
    // With addresses and hex digits both hidden, the characters start at the left edge.
    const HexLayout bare(model, {7, 14, true, false, false});
    EXPECT_EQ(bare.HexColumnX(), 0);
    EXPECT_EQ(bare.CharacterColumnX(), 0);
}

TEST(HexLayout, CaretCellInEachArea) {
    HexEditModel model = SixteenWide(64);
    // The layout is made once and follows the model through the moves below.
    const HexLayout layout(model, {10, 20});
    model.GoTo(18); // row 1, column 2
    // The hex digits start at 9 * 10 = 90, and column 2 is two bytes of 30 pixels further on.
    EXPECT_EQ(layout.CaretRect(), (HexRect{90 + 60, 20, 10, 20}));
    model.KeyDown(HexKey::Right, false, false);
    EXPECT_EQ(layout.CaretRect(), (HexRect{90 + 70, 20, 10, 20}));
    model.KeyDown(HexKey::Tab, false, false);
    // The 16 bytes of hex take 480 pixels, then come two characters of 10.
    EXPECT_EQ(layout.CaretRect(), (HexRect{90 + 480 + 20, 20, 10, 20}));
    model.Click({16, HexArea::Address}, false);
    // In the address column the caret covers all eight digits but not the blank behind them.
    EXPECT_EQ(layout.CaretRect(), (HexRect{0, 20, 80, 20}));

    HexEditModel tall = SixteenWide(256);
    const HexLayout tallLayout(tall, {10, 20});
    tall.GoTo(200);
    // Offset 200 is row 12, column 8; GoTo scrolls until it is the last of four visible rows, so
    // it is drawn at row 3.
    EXPECT_EQ(tallLayout.CaretRect(), (HexRect{90 + 8 * 30, 3 * 20, 10, 20}));
    tall.ScrollToRow(0); // scrolling back leaves the caret: its row is out of view
    EXPECT_EQ(tallLayout.CaretRect(), std::nullopt);
}

TEST(HexLayout, HitTestFindsByteDigitAndArea) {
    HexEditModel model = SixteenWide(40);
    const HexLayout layout(model, {10, 20});
    // The rows below the data show the clamping: y = 1000 is row 50, so column 15 would be offset
    // 815, which becomes the size, 40. At y = -5 the row is -1, and offset -16 becomes 0.
    const struct {
        int x, y;
        int64_t offset;
        HexArea area;
    } cases[] = {
        {5, 25, 16, HexArea::Address},
        {95, 5, 0, HexArea::HexHigh},
        {105, 5, 0, HexArea::HexLow},
        {115, 5, 0, HexArea::HexLow}, // the blank after the digits
        {120, 5, 1, HexArea::HexHigh},
        {90 + 480 + 35, 45, 35, HexArea::Characters},
        {2000, 45, 40, HexArea::Characters}, // past the end of the data: its end
        {95, -5, 0, HexArea::HexHigh},       // above the window
        {95 + 30 * 15, 1000, 40, HexArea::HexHigh},
    };
    for (const auto& c : cases) {
        const HexHit hit = layout.HitTest(c.x, c.y);
        EXPECT_EQ(hit.offset, c.offset) << c.x << "," << c.y;
        EXPECT_EQ(hit.area, c.area) << c.x << "," << c.y;
    }
}

} // namespace
} // namespace kinglet::tools
