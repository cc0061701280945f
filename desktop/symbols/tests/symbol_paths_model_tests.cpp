// The symbol and source paths dialog: Browse appends to the path box that
// had the focus last, OK stores only the rows with both paths.

#include "kinglet/symbols/symbol_paths_model.h"

#include <gtest/gtest.h>

namespace kinglet::symbols {
namespace {

TEST(SymbolPathsModel, BrowseAppendsToTheLastFocusedBoxWithOneSemicolon) {
    SymbolPathsModel model("  /a/sym  ", "/src;", {});
    EXPECT_EQ(model.LastFocusedPathBox(), SymbolPathsModel::PathBox::Symbol);
    EXPECT_EQ(model.AppendFolder("/b/sym"), SymbolPathsModel::PathBox::Symbol);
    EXPECT_EQ(model.symbolPath, "/a/sym;/b/sym");

    model.FocusPathBox(SymbolPathsModel::PathBox::Source);
    model.AppendFolder("/more");
    EXPECT_EQ(model.sourcePath, "/src;/more");
    EXPECT_EQ(model.symbolPath, "/a/sym;/b/sym");

    SymbolPathsModel empty("", " \n", {});
    empty.FocusPathBox(SymbolPathsModel::PathBox::Source);
    empty.AppendFolder("/only");
    EXPECT_EQ(empty.sourcePath, "/only");
}

TEST(SymbolPathsModel, OkStoresRowsWithBothPathsAndTheLaterRowWins) {
    SourcePathMappings mappings{{"C:\\old", "/kept"}, {"D:\\b", "/before"}};
    SymbolPathsModel model("", "", mappings);
    ASSERT_EQ(model.rows.size(), 2u);
    EXPECT_EQ(model.rows[0].original, "C:\\old") << "rows in map order";

    model.rows.erase(model.rows.begin()); // deleting a row does not remove its mapping
    model.rows.push_back({"  E:\\new ", " /new "});
    model.rows.push_back({"F:\\nomap", "   "});
    model.rows.push_back({"  ", "/noorigin"});
    model.rows.push_back({"D:\\b", "/after"});
    model.StoreMappings(mappings);
    const SourcePathMappings expected{
        {"C:\\old", "/kept"}, {"D:\\b", "/after"}, {"E:\\new", "/new"}};
    EXPECT_EQ(mappings, expected);
}

} // namespace
} // namespace kinglet::symbols
