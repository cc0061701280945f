/*
 * Compares whole output strings of formatDebugTextOf, a printf-style formatter for UTF-16 text.
 */
#include "kinglet/emulator/services/diagnostics/debug_output.h"

#include <gtest/gtest.h>

namespace kinglet::emulator {
namespace {

TEST(DebugOutput, FormatsTheConversionsTheDeviceUses) {
    EXPECT_EQ(formatDebugTextOf(u"Kinglet: downloading %s image for upgrading....\r\n", u"kernel"),
              u"Kinglet: downloading kernel image for upgrading....\r\n");
    EXPECT_EQ(formatDebugTextOf(u"Kinglet: upgrading %s %s.\r\n", u"loader", u"failed"),
              u"Kinglet: upgrading loader failed.\r\n");
    // -42 is padded to five places on the left, 7 to four on the right, and 0xBEEF to eight with
    // zeros.
    EXPECT_EQ(formatDebugTextOf(u"[%5d|%-4u|%08X|%x|%c|%%]", -42, 7u, 0xBEEFu, 255u, u'Z'),
              u"[  -42|7   |0000BEEF|ff|Z|%]");
    EXPECT_EQ(formatDebugTextOf(u"%.3s|%6s|%-6s|", u"abcdef", u"ab", u"ab"), u"abc|    ab|ab    |");
    // A null string prints as "(null)", and an unknown conversion stays in the text.
    EXPECT_EQ(formatDebugTextOf(u"%s and %q stay", static_cast<const char16_t*>(nullptr)),
              u"(null) and %q stay");
    EXPECT_EQ(formatDebugTextOf(u"trailing %"), u"trailing %");
}

} // namespace
} // namespace kinglet::emulator
