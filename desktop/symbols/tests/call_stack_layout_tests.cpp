// The call stack window's source pane toggle and its sizing rules.

#include "kinglet/symbols/call_stack_layout.h"

#include <gtest/gtest.h>

namespace kinglet::symbols {
namespace {

// A window built 600 x 500 with its pane from 220 to 470 (30 below it).
constexpr WindowRect kBuilt{40, 30, 600, 500};
constexpr int kPaneTop = 220;
constexpr int kPaneBottom = 470;

TEST(CallStackLayout, ThePaneStartsHiddenAndTheToggleRestoresTheRememberedRect) {
    CallStackLayout layout(kBuilt, kPaneTop, kPaneBottom);
    EXPECT_FALSE(layout.PaneShown());
    EXPECT_STREQ(layout.ToggleLabel(), "Show Source >>");
    EXPECT_EQ(layout.Limit(), (WindowRect{40, 30, 600, kPaneTop}));

    // The window has moved to 100, 80, yet the first show returns the built rectangle, position
    // included: a whole rectangle is remembered, not just a height.
    const WindowRect shown = layout.Toggle({100, 80, 600, kPaneTop});
    EXPECT_TRUE(layout.PaneShown());
    EXPECT_STREQ(layout.ToggleLabel(), "Hide Source <<");
    EXPECT_EQ(shown, kBuilt) << "the rectangle remembered when the pane was hidden";

    // Hiding remembers the 700 high rectangle and cuts the height to the pane's top, 220; the next
    // toggle brings the 700 back.
    const WindowRect hidden = layout.Toggle({100, 80, 600, 700});
    EXPECT_EQ(hidden, (WindowRect{100, 80, 600, kPaneTop}));
    EXPECT_EQ(layout.Toggle(hidden), (WindowRect{100, 80, 600, 700}));
}

TEST(CallStackLayout, TheWidthIsHeldAndTheHeightOnlyGrowsWhileThePaneIsShown) {
    CallStackLayout layout(kBuilt, kPaneTop, kPaneBottom);
    struct Case {
        bool paneShown;
        int askedWidth;
        int askedHeight;
        int height;
    };
    // While hidden, the height is pinned to 220 whatever is asked; while shown, 800 is allowed but
    // 100 is raised to 220.
    const Case cases[] = {
        {false, 900, 400, kPaneTop},
        {false, 300, 100, kPaneTop},
        {true, 900, 800, 800},
        {true, 300, 100, kPaneTop},
    };
    for (const auto& c : cases) {
        // The rows share one layout, so the pane is toggled just where the wanted state changes,
        // here once.
        if (layout.PaneShown() != c.paneShown) {
            layout.Toggle(layout.Limit());
        }
        const WindowRect allowed = layout.Constrain({0, 0, c.askedWidth, c.askedHeight});
        EXPECT_EQ(allowed.width, 600);
        EXPECT_EQ(allowed.height, c.height) << c.paneShown << " " << c.askedHeight;
    }
    // The margin is 500 - 470 = 30, so a window height of 800 leaves 800 - 30 - 220 = 550 for the
    // pane.
    EXPECT_EQ(layout.PaneHeight(800), 800 - 30 - kPaneTop) << "the bottom margin is kept";
}

} // namespace
} // namespace kinglet::symbols
