#include "kinglet/profile/profile_file.h"
#include "kinglet/settings/window_placement.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

namespace kinglet::shell {
namespace {

using testing::ReadText;
using testing::TempFolder;
using testing::WriteText;

TEST(WindowPlacement, KeptInASectionOfItsOwnBesideTheCommonSettings) {
    TempFolder folder;
    const auto path = folder.Path() / "kingletpc.ini";
    WriteText(path, "[Common]\nUpdate Speed=500\n");
    PrivateProfileFile profile(path);
    WindowPlacement placement;
    LoadWindowPlacement(profile, placement);
    EXPECT_FALSE(placement.positioned);
    EXPECT_EQ(placement.width, 0);
    EXPECT_EQ(placement.splitter, 0);
    // Nothing known, nothing written.
    ASSERT_TRUE(SaveWindowPlacement(profile, placement));
    EXPECT_EQ(ReadText(path), "[Common]\nUpdate Speed=500\n");

    placement = {true, -1200, 40, 900, 600, 310};
    ASSERT_TRUE(SaveWindowPlacement(profile, placement));
    EXPECT_EQ(ReadText(path), "[Common]\nUpdate Speed=500\n\n"
                              "[Main Window]\nLeft=-1200\nTop=40\nWidth=900\nHeight=600\n"
                              "Splitter=310\n");
    WindowPlacement again;
    PrivateProfileFile reread(path);
    LoadWindowPlacement(reread, again);
    EXPECT_TRUE(again.positioned);
    EXPECT_EQ(again.left, -1200);
    EXPECT_EQ(again.top, 40);
    EXPECT_EQ(again.width, 900);
    EXPECT_EQ(again.height, 600);
    EXPECT_EQ(again.splitter, 310);
}

TEST(WindowPlacement, PartOrNonsenseStoredCountsAsNeverStored) {
    TempFolder folder;
    const auto path = folder.Path() / "kingletpc.ini";
    WriteText(path, "[Main Window]\nLeft=30\nWidth=0\nHeight=500\nSplitter=-4\n");
    WindowPlacement placement;
    PrivateProfileFile profile(path);
    LoadWindowPlacement(profile, placement);
    EXPECT_FALSE(placement.positioned) << "a left edge without a top one";
    EXPECT_EQ(placement.width, 0);
    EXPECT_EQ(placement.height, 0);
    EXPECT_EQ(placement.splitter, 0);
}

TEST(WindowPlacement, FitToScreenKeepsTheWholeWindowOnTheScreen) {
    // A 1280 x 1024 screen whose work area starts below a 24-pixel panel; the
    // window's frame adds 10 x 120 pixels around its client area.
    const ScreenArea area{0, 24, 1280, 1000};
    const ScreenSize defaultClient{1000, 600};
    const ScreenSize minimum{320, 200};
    const ScreenSize frame{10, 120};
    struct Case {
        const char* what;
        WindowPlacement stored;
        WindowPlacement expected; // splitter untouched
    };
    const Case cases[] = {
        {"never stored: the default size, placed by the window manager",
         {},
         {false, 0, 0, 1000, 600, 0}},
        {"stored and on the screen: as it was",
         {true, 100, 80, 700, 500, 150},
         {true, 100, 80, 700, 500, 150}},
        {"left on a screen that is gone: brought back to the nearest edges",
         {true, 3000, -900, 700, 500, 0},
         {true, 570, 24, 700, 500, 0}},
        {"larger than the screen: as large as it allows, at its corner",
         {true, 50, 50, 4000, 3000, 0},
         {true, 0, 24, 1270, 880, 0}},
        {"smaller than usable: the minimum", {true, 10, 30, 5, 5, 0}, {true, 10, 30, 320, 200, 0}},
        {"a size without a position: the size alone",
         {false, 0, 0, 400, 300, 90},
         {false, 0, 0, 400, 300, 90}},
    };
    for (const Case& c : cases) {
        const WindowPlacement fitted = FitToScreen(c.stored, area, defaultClient, minimum, frame);
        EXPECT_EQ(fitted.positioned, c.expected.positioned) << c.what;
        EXPECT_EQ(fitted.left, c.expected.left) << c.what;
        EXPECT_EQ(fitted.top, c.expected.top) << c.what;
        EXPECT_EQ(fitted.width, c.expected.width) << c.what;
        EXPECT_EQ(fitted.height, c.expected.height) << c.what;
        EXPECT_EQ(fitted.splitter, c.expected.splitter) << c.what;
    }
}

TEST(WindowPlacement, FitSplitterLeavesRoomForBothPanes) {
    struct Case {
        int32_t stored;
        int32_t clientHeight;
        int32_t expected;
    };
    const Case cases[] = {
        {0, 600, 260},   // never stored: the default
        {310, 600, 310}, // as stored
        {590, 600, 560}, // the detail pane keeps its 40 pixels
        {10, 600, 40},   // and so does the process pane
        {300, 60, 40},   // a window too low for both: the process pane's least
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FitSplitter(c.stored, c.clientHeight, 260, 40), c.expected)
            << c.stored << " in " << c.clientHeight;
    }
}

} // namespace
} // namespace kinglet::shell
