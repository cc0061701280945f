// The clipboard texts of the hex editor and their way back to bytes.
#include "kinglet/tools/hex_clipboard.h"

#include <gtest/gtest.h>

namespace kinglet::tools {
namespace {

// Copying writes upper-case pairs with single blanks; reading back also takes lower case, line
// breaks and pairs that touch.
TEST(HexClipboard, TextRoundTripsInTheHexAreas) {
    const std::vector<uint8_t> bytes = {0x00, 0x41, 0x7F, 0xFF, 0x0A};
    const std::string text = ClipboardTextOf(bytes, HexArea::HexLow);
    EXPECT_EQ(text, "00 41 7F FF 0A");
    EXPECT_EQ(BytesOfClipboardText(text, HexArea::HexHigh), bytes);
    EXPECT_EQ(BytesOfClipboardText("0041\r\n7fff 0a", HexArea::HexHigh), bytes);
    // One lone digit, a foreign character or a 0x prefix refuses the whole text, even when valid
    // pairs come before it.
    for (const char* refused : {"4", "41 4", "zz", "41,42", "0x41"}) {
        EXPECT_EQ(BytesOfClipboardText(refused, HexArea::HexHigh), std::nullopt) << refused;
    }
    // Empty text is a valid paste of no bytes, which is not the same as a refusal.
    EXPECT_EQ(BytesOfClipboardText("", HexArea::HexHigh), std::vector<uint8_t>{});
}

// Copying characters loses information: 0x00 and 0xE9 both become dots, and a dot comes back as
// the byte 0x2E.
TEST(HexClipboard, CharacterAreaTextIsWhatTheColumnShows) {
    const std::vector<uint8_t> bytes = {'K', 0x00, 'i', 0xE9};
    EXPECT_EQ(ClipboardTextOf(bytes, HexArea::Characters), "K.i.");
    EXPECT_EQ(BytesOfClipboardText("K.i", HexArea::Characters),
              (std::vector<uint8_t>{'K', '.', 'i'}));
    // Each character's low 8 bits, as typing takes them.
    EXPECT_EQ(BytesOfClipboardText("\xC3\xA9\xC5\x81", HexArea::Characters),
              (std::vector<uint8_t>{0xE9, 0x41}));
    EXPECT_EQ(kBinaryClipboardFormat, "BinaryData");
}

} // namespace
} // namespace kinglet::tools
