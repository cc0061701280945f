/*
 * Checks how an image name is resolved along a search path separated by semicolons, and how that
 * path is split. Real files in a temporary folder decide what can be found.
 */
#include "image_fixtures.h"
#include "kinglet/symbols/image_search.h"

#include <fstream>
#include <gtest/gtest.h>

namespace kinglet::symbols {
namespace {

using testing::TempFolder;

TEST(ImageSearch, FindsAFileAlongTheSearchPath) {
    TempFolder temp;
    auto first = temp.path() / "first";
    auto second = temp.path() / "second";
    std::filesystem::create_directories(first);
    std::filesystem::create_directories(second);
    std::ofstream(second / "Device.exe") << "x";
    std::ofstream(first / "both.dll") << "x";
    std::ofstream(second / "both.dll") << "x";
    // The path mixes empty pieces and a folder that does not exist with the real ones; none of
    // these may stop the search before second.
    std::string path = ";" + first.string() + ";;/nonexistent;" + second.string() + ";";

    struct Case {
        const char* name;
        std::optional<std::filesystem::path> expected;
    };
    const Case cases[] = {
        {"Device.exe", second / "Device.exe"},
        {"device.EXE", second / "Device.exe"}, // device names ignore case
        {"both.dll", first / "both.dll"},      // the first folder wins
        {"missing.dll", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto found = findExecutableImage(c.name, path);
        // Fatal, so that the expected value is not dereferenced below when only one side has a
        // result.
        ASSERT_EQ(found.has_value(), c.expected.has_value());
        if (found) {
            EXPECT_EQ(*found, c.expected->string());
        }
    }
    EXPECT_EQ(findExecutableImage((second / "Device.exe").string(), ""),
              (second / "Device.exe").string());
    // A full path is taken as it stands: the search does not go on to second, although a
    // Device.exe lies there.
    EXPECT_FALSE(findExecutableImage((first / "Device.exe").string(), path));
}

TEST(ImageSearch, SplitsTheSearchPathDroppingEmptyPieces) {
    EXPECT_EQ(splitSearchPath(";a;;b c;"), (std::vector<std::string>{"a", "b c"}));
    EXPECT_TRUE(splitSearchPath("").empty());
}

} // namespace
} // namespace kinglet::symbols
