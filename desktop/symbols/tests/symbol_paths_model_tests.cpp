// The symbol and source paths dialog: Browse appends to the path box that
// had the focus last, OK stores only the rows with both paths.

#include "kinglet/symbols/symbol_paths_model.h"

#include <gtest/gtest.h>

namespace kinglet::symbols {
namespace {

TEST(SymbolPathsModel, BrowseAppendsToTheLastFocusedBoxWithOneSemicolon) {
    SymbolPathsModel model(L"  /a/sym  ", L"/src;", {});
    EXPECT_EQ(model.LastFocusedPathBox(), SymbolPathsModel::PathBox::Symbol);
    EXPECT_EQ(model.AppendFolder(L"/b/sym"), SymbolPathsModel::PathBox::Symbol);
    EXPECT_EQ(model.symbolPath, L"/a/sym;/b/sym");

    model.FocusPathBox(SymbolPathsModel::PathBox::Source);
    model.AppendFolder(L"/more");
    EXPECT_EQ(model.sourcePath, L"/src;/more");
    EXPECT_EQ(model.symbolPath, L"/a/sym;/b/sym");

    SymbolPathsModel empty(L"", L" \n", {});
    empty.FocusPathBox(SymbolPathsModel::PathBox::Source);
    empty.AppendFolder(L"/only");
    EXPECT_EQ(empty.sourcePath, L"/only");
}

TEST(SymbolPathsModel, OkStoresRowsWithBothPathsAndTheLaterRowWins) {
    SourcePathMappings mappings{{L"C:\\old", L"/kept"}, {L"D:\\b", L"/before"}};
    SymbolPathsModel model(L"", L"", mappings);
    ASSERT_EQ(model.rows.size(), 2u);
    EXPECT_EQ(model.rows[0].original, L"C:\\old") << "rows in map order";

    model.rows.erase(model.rows.begin()); // deleting a row does not remove its mapping
    model.rows.push_back({L"  E:\\new ", L" /new "});
    model.rows.push_back({L"F:\\nomap", L"   "});
    model.rows.push_back({L"  ", L"/noorigin"});
    model.rows.push_back({L"D:\\b", L"/after"});
    model.StoreMappings(mappings);
    const SourcePathMappings expected{
        {L"C:\\old", L"/kept"}, {L"D:\\b", L"/after"}, {L"E:\\new", L"/new"}};
    EXPECT_EQ(mappings, expected);
}

} // namespace
} // namespace kinglet::symbols
