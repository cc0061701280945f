/*
 * Pins down how a folder and a name pattern are joined into one search path, including the length
 * limit, and how the request's mode bits are turned into a single search mode.
 */
#include "ceapi/files.h"
#include "file_search_path.h"

#include <gtest/gtest.h>

namespace kinglet::agent {
namespace {

TEST(FileSearchPathTest, RootTakesNamesDirectlyOtherFoldersAfterASeparator) {
    EXPECT_EQ(JoinSearchPath(u"\\", u"*.exe"), u"\\*.exe");
    EXPECT_EQ(JoinSearchPath(u"\\windows", u"toolhelp.dll"), u"\\windows\\toolhelp.dll");
    // An empty folder is treated like the root.
    EXPECT_EQ(JoinSearchPath(u"", u"a"), u"\\a");
}

// At the limit, 257 + separator + 1 = 259 units still leave the last of 260 places for the NUL.
TEST(FileSearchPathTest, PathsBeyondTheBufferAreRefused) {
    std::u16string folder = u"\\" + std::u16string(256, u'f'); // 257 units
    // 257 + separator + 2 = 260 units: no room for the NUL.
    EXPECT_TRUE(JoinSearchPath(folder, u"a").has_value());
    EXPECT_FALSE(JoinSearchPath(folder, u"ab").has_value());
}

// Bit 2 wins over 4 and 8, and 4 wins over 8. Bit 1 changes nothing: alone it gives the name
// match, as 0 does, and 8 | 1 still selects devices.
TEST(FileSearchPathTest, SearchModePrecedence) {
    EXPECT_EQ(FindSearchMode(0), ceapi::kFindNameMatch);
    EXPECT_EQ(FindSearchMode(1), ceapi::kFindNameMatch);
    EXPECT_EQ(FindSearchMode(2 | 4 | 8), ceapi::kFindNameMatch);
    EXPECT_EQ(FindSearchMode(4 | 8), ceapi::kFindDirectoriesOnly);
    EXPECT_EQ(FindSearchMode(8 | 1), ceapi::kFindDevices);
}

} // namespace
} // namespace kinglet::agent
