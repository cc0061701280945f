// Desktop keys as the device's virtual keys and keystroke information.
#include "virtual_keys.h"

#include <gtest/gtest.h>
#include <wx/defs.h>

namespace kinglet::tools {
namespace {

TEST(VirtualKeys, DesktopKeysMapToTheDevicesCodes) {
    const struct {
        int wxKey;
        uint16_t virtualKey;
    } cases[] = {{'A', 0x41},         {'z', 0x5A},        {'7', 0x37},         {WXK_F1, 0x70},
                 {WXK_F12, 0x7B},     {WXK_SHIFT, 0x10},  {WXK_CONTROL, 0x11}, {WXK_ALT, 0x12},
                 {WXK_RETURN, 0x0D},  {WXK_ESCAPE, 0x1B}, {WXK_LEFT, 0x25},    {WXK_DELETE, 0x2E},
                 {WXK_NUMPAD5, 0x65}, {'/', 0xBF},        {WXK_MENU, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(VirtualKeyOf(c.wxKey), c.virtualKey) << c.wxKey;
    }
}

TEST(VirtualKeys, FunctionKeysTheKeymapRenamedAreKnownByTheirScanCode) {
    const int kConsoleSwitch = 0x1008FE01;             // what the keymap gives for Ctrl+Alt+F1
    EXPECT_EQ(VirtualKeyOf(kConsoleSwitch, 67), 0x70); // X key code 67: F1
    EXPECT_EQ(VirtualKeyOf(kConsoleSwitch, 76), 0x79); // F10
    EXPECT_EQ(VirtualKeyOf(kConsoleSwitch, 96), 0x7B); // F12
    EXPECT_EQ(VirtualKeyOf(kConsoleSwitch, 38), 0);    // not a function key
    EXPECT_EQ(VirtualKeyOf('A', 67), 0x41);            // a known key code wins
}

TEST(VirtualKeys, ScanCodeAndReleaseBitOfTheKeystrokeInformation) {
    EXPECT_EQ(KeystrokeInfoOf(38, false), 0x001E0001u); // X key code 38 is the PC's 'A'
    EXPECT_EQ(KeystrokeInfoOf(38, true), 0xC01E0001u);
    EXPECT_EQ(KeystrokeInfoOf(0, false), 0x00000001u);
    EXPECT_EQ(KeystrokeInfoOf(400, true), 0xC0000001u);
}

} // namespace
} // namespace kinglet::tools
