// Recorded source paths found on this PC through the cache and the path
// mappings, and the pane's text with its highlighted line.

#include "image_fixtures.h"
#include "kinglet/protocol/text.h"
#include "kinglet/symbols/source_pane_model.h"

#include <fstream>
#include <gtest/gtest.h>

namespace kinglet::symbols {
namespace {

using testing::TempFolder;

std::string PathText(const std::filesystem::path& path) {
    return path.string();
}

// Parent folders come first because an ofstream does not create them. Binary mode keeps line ends
// as given, so byte comparisons hold on Windows too.
void WriteFile(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string Numbered(int lines) {
    std::string text;
    for (int i = 1; i <= lines; ++i) {
        text += "line " + std::to_string(i) + "\r\n";
    }
    return text;
}

TEST(SourcePathMapping, AMappingAppliesToAPrefixWithoutRegardToCase) {
    struct Case {
        const char* path;
        const char* original;
        const char* mapped;
        const char* candidate; // null: does not apply
    };
    // What follows the prefix is joined to the mapped path unchanged. Original "C:\\Build" leaves
    // "\\src\\a.c", while "C:\\Build\\" also consumes the separator, so the mapped path has to end
    // in one of its own. A path shorter than the original does not match, and an empty original is
    // a prefix of any path.
    const Case cases[] = {
        {"C:\\Build\\src\\a.c", "c:\\build", "/home/me", "/home/me\\src\\a.c"},
        {"C:\\Build\\src\\a.c", "C:\\Build\\", "/home/me/", "/home/me/src\\a.c"},
        {"C:\\Bui", "C:\\Build", "/x", nullptr},
        {"D:\\Build\\a.c", "C:\\Build", "/x", nullptr},
        {"C:\\Build\\a.c", "", "/x/", "/x/C:\\Build\\a.c"},
    };
    for (const auto& c : cases) {
        const auto candidate = MappedSourcePath(c.path, c.original, c.mapped);
        ASSERT_EQ(candidate.has_value(), c.candidate != nullptr) << c.path << " " << c.original;
        if (c.candidate) {
            EXPECT_EQ(*candidate, c.candidate);
        }
    }
    // "C:\\A" and "c:\\a" both match the path asked for below, so only the map's order decides
    // between them.
    const SourcePathMappings mappings{
        {"C:\\B", "/second"}, {"C:\\A", "/first"}, {"c:\\a", "/lower"}};
    EXPECT_EQ(FirstMappedSourcePath("C:\\A\\x.c", mappings), "/first\\x.c")
        << "ascending order of the original path, upper case first";
    // When no mapping applies, the path comes back unchanged instead of empty.
    EXPECT_EQ(FirstMappedSourcePath("E:\\x.c", mappings), "E:\\x.c");
}

TEST(SourceFileCache, APathOnThePcWinsThenTheMappingsInOrder) {
    TempFolder temp;
    const auto recorded = temp.path() / "build" / "src" / "main.c";
    WriteFile(recorded, "recorded\n");
    WriteFile(temp.path() / "b" / "src" / "main.c", "b\n");
    WriteFile(temp.path() / "c" / "src" / "main.c", "c\n");
    const std::string build = PathText(temp.path() / "build");
    // "/a" holds no copy; "/b" and "/c" do; "/build" itself is on the PC.
    const SourcePathMappings mappings{{build, PathText(temp.path() / "a")},
                                      {build + "/", PathText(temp.path() / "c") + "/"},
                                      {build + "/src", PathText(temp.path() / "b" / "src")}};

    SourceFileCache cache;
    LocatedSource found = cache.Locate(PathText(recorded), mappings);
    ASSERT_TRUE(found.file);
    EXPECT_EQ(found.path, PathText(recorded)) << "the recorded path exists on the PC";
    EXPECT_EQ(found.file->Bytes(), "recorded\n");

    std::filesystem::remove(recorded);
    // A new cache is needed here, since the first one holds the recorded file and could serve it
    // after its removal.
    SourceFileCache fresh;
    found = fresh.Locate(PathText(recorded), mappings);
    ASSERT_TRUE(found.file);
    EXPECT_EQ(found.file->Bytes(), "c\n") << "first candidate that opens, ascending original";
    EXPECT_EQ(found.path, PathText(temp.path() / "c") + "/src/main.c");

    // The cached file serves again even after its file went away, under the
    // recorded path's candidate.
    std::filesystem::remove_all(temp.path() / "c");
    const LocatedSource again = fresh.Locate(PathText(recorded), mappings);
    // Compares the file objects, not their bytes: the same object shows that the cache answered
    // and that nothing was read again.
    EXPECT_EQ(again.file, found.file);
    EXPECT_EQ(fresh.FileCount(), 1u);

    const LocatedSource missing = fresh.Locate(PathText(temp.path() / "nowhere.c"), mappings);
    EXPECT_FALSE(missing.file);
    EXPECT_EQ(fresh.FileCount(), 1u) << "a failure caches nothing";
}

TEST(SourceHighlight, TheLineIsShownFifthOrAtItsOwnPlaceNearTheTop) {
    const std::u16string text = SourcePaneText(Numbered(60));
    struct Case {
        uint32_t line;
        uint32_t firstVisible;
    };
    const Case cases[] = {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 1}, {40, 35}, {60, 55}};
    for (const auto& c : cases) {
        const LineHighlight highlight = HighlightForLine(text, c.line);
        EXPECT_EQ(highlight.firstVisibleLine, c.firstVisible) << c.line;
        EXPECT_EQ(text.substr(highlight.start, highlight.end - highlight.start),
                  u"line " + protocol::Utf8ToUtf16(std::to_string(c.line)))
            << "the range is the line without its line end";
    }
    // A line past the last of the 60 gives an empty range, which selects nothing.
    const LineHighlight past = HighlightForLine(text, 99);
    EXPECT_EQ(past.start, past.end);
}

TEST(SourcePaneModel, AnotherFileIsLoadedAndTheSameFileKeepsItsRedLines) {
    TempFolder temp;
    const auto first = temp.path() / "first.c";
    const auto second = temp.path() / "second.c";
    WriteFile(first, Numbered(50));
    WriteFile(second, "only\n");
    // One cache and one pane serve all the calls below, so each expectation depends on what the
    // call before it left showing.
    SourceFileCache cache;
    SourcePaneModel pane;
    const SourcePathMappings none;

    SourceShowing shown = pane.Show(cache, none, PathText(first), 40);
    ASSERT_TRUE(shown.found);
    EXPECT_TRUE(shown.reload);
    EXPECT_EQ(shown.text, SourcePaneText(Numbered(50)));
    EXPECT_EQ(shown.highlight.firstVisibleLine, 35u);

    shown = pane.Show(cache, none, PathText(first), 12);
    EXPECT_TRUE(shown.found);
    EXPECT_FALSE(shown.reload) << "the same file stays, and its earlier red line with it";
    EXPECT_EQ(shown.highlight.firstVisibleLine, 7u);

    shown = pane.Show(cache, none, PathText(second), 1);
    EXPECT_TRUE(shown.reload);
    EXPECT_EQ(pane.ShownPath(), PathText(second));

    // second.c was the last file shown with success, so only this failure in between can explain
    // why the next call asks for a reload. A pane that kept its old path would take second.c for
    // the file already showing.
    shown = pane.Show(cache, none, PathText(temp.path() / "gone.c"), 1);
    EXPECT_FALSE(shown.found);
    EXPECT_FALSE(pane.IsShowing());
    shown = pane.Show(cache, none, PathText(second), 1);
    EXPECT_TRUE(shown.reload) << "after a failure the pane was emptied";
}

} // namespace
} // namespace kinglet::symbols
