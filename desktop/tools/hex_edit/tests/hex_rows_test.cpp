// The row texts that both the hex editor and kinglet read-memory show.
#include "kinglet/tools/hex_rows.h"

#include <gtest/gtest.h>
#include <numeric>
#include <vector>

namespace kinglet::tools {
namespace {

TEST(HexRows, ASixteenByteRegionIsOneRowOfSixteen) {
    std::vector<uint8_t> bytes(16);
    // Counts from 0x3E up to 0x4D, and the last value is then replaced.
    std::iota(bytes.begin(), bytes.end(), uint8_t{0x3E});
    bytes[15] = 0x7F; // DEL is not shown as itself
    const HexRowText row = FormatHexRow(bytes, 0, 16, 0x2A0000);
    EXPECT_EQ(row.address, "002A0000");
    // The hex text keeps the blank after its last byte; the dump adds another, which makes the two
    // blanks before the characters.
    EXPECT_EQ(row.hex, "3E 3F 40 41 42 43 44 45 46 47 48 49 4A 4B 4C 7F ");
    EXPECT_EQ(row.characters, ">?@ABCDEFGHIJKL.");
    EXPECT_EQ(HexDumpText(bytes, 0x2A0000),
              "002A0000  3E 3F 40 41 42 43 44 45 46 47 48 49 4A 4B 4C 7F  >?@ABCDEFGHIJKL.\n");
}

TEST(HexRows, RowsAtAnOffsetShortAddressesAndAPartialLastRow) {
    // The values lie on both sides of the limits of what is shown: 0x1F and 0x80 become dots, 0x20
    // and 0x7E appear as themselves.
    const std::vector<uint8_t> bytes = {0x00, 0x1F, 0x20, 0x7E, 0x80, 0xFF, 'k', 'i', 'n', 'g'};
    // Offset 8 of ten bytes leaves two for the row, and the address is the base plus that offset.
    const HexRowText second = FormatHexRow(bytes, 8, 8, 0x12340000, false);
    EXPECT_EQ(second.address, "12340008"); // four digits at least, never cut
    EXPECT_EQ(second.hex, "6E 67 ");
    EXPECT_EQ(second.characters, "ng");
    EXPECT_EQ(FormatHexRow(bytes, 0, 8, 0x10, false).address, "0010");
    EXPECT_EQ(FormatHexRow(bytes, 0, 8, 0).characters, ".. ~..ki");
    EXPECT_EQ(HexDumpText(bytes, 0x1000, 8), "00001000  00 1F 20 7E 80 FF 6B 69  .. ~..ki\n"
                                             "00001008  6E 67                    ng\n");
    // No data gives no line at all, not even an address.
    EXPECT_EQ(HexDumpText({}, 0x1000), "");
}

} // namespace
} // namespace kinglet::tools
