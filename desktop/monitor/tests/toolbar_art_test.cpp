/*
 * Draws the toolbar pictures and tests them as pixels, without a toolbar or window. The first test
 * looks at size, painted area and difference from the other pictures, so a redrawn picture passes
 * while it stays distinct. The second checks the arithmetic of the grey version on two known
 * pixels.
 */
#include "command_catalogue.h"
#include "toolbar_art.h"

#include <gtest/gtest.h>

namespace kinglet::monitor {
namespace {

TEST(ToolbarArt, EveryButtonHasItsOwnColourPicture) {
    std::vector<wxImage> pictures;
    for (const auto& button : ToolbarButtons()) {
        if (button.command == 0) {
            continue;
        }
        wxImage image = DrawToolbarImage(button.command);
        ASSERT_EQ(image.GetWidth(), kToolbarImageSize);
        ASSERT_EQ(image.GetHeight(), kToolbarImageSize);
        ASSERT_TRUE(image.HasAlpha());
        int painted = 0;
        for (int i = 0; i < kToolbarImageSize * kToolbarImageSize; ++i) {
            painted += image.GetAlpha()[i] != 0;
        }
        EXPECT_GT(painted, 40) << button.text;
        for (const auto& other : pictures) {
            // Compares 3072 colour bytes and no alpha; the size asserted above has to be 32 for
            // this length to fit.
            EXPECT_NE(0, memcmp(other.GetData(), image.GetData(), 32 * 32 * 3)) << button.text;
        }
        pictures.push_back(image);
    }
    EXPECT_EQ(pictures.size(), 11u);
}

TEST(ToolbarArt, GreyIsTheIntegerMeanOfEachPixel) {
    wxImage image(2, 1);
    image.InitAlpha();
    image.SetRGB(0, 0, 10, 20, 31); // mean 20.33 -> 20
    // 764 / 3 is 254.67, which is cut to 254 and not rounded up.
    image.SetRGB(1, 0, 255, 255, 254);
    image.SetAlpha(1, 0, 77);
    wxImage grey = GreyToolbarImage(image);
    EXPECT_EQ(grey.GetRed(0, 0), 20);
    EXPECT_EQ(grey.GetGreen(0, 0), 20);
    EXPECT_EQ(grey.GetBlue(0, 0), 20);
    EXPECT_EQ(grey.GetRed(1, 0), 254);
    EXPECT_EQ(grey.GetAlpha(1, 0), 77);
    EXPECT_EQ(image.GetRed(0, 0), 10); // the colour picture is left alone
}

} // namespace
} // namespace kinglet::monitor
