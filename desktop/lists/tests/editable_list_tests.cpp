/*
 * These tests drive CEditableList through its event handlers and check what it does to an
 * in-memory view. A double click opens the editor on a cell. Enter, or an item change with the
 * cursor elsewhere, stores the text in the row, while Escape drops it. The fake keeps rows,
 * selection, editor text and focus as plain fields, so a test can play the user by writing to them
 * between two handler calls.
 */
#include <gtest/gtest.h>
#include <kinglet/lists/editable_list.h>
#include <vector>

namespace kinglet::lists {
namespace {

// Two columns of 100 pixels, rows 20 pixels high; the editor keeps its place
// and text as the control would.
class FakeEditableView : public IEditableListView {
public:
    int RowCount() const override { return static_cast<int>(rows.size()); }
    int ColumnCount() const override { return 2; }
    std::u16string CellText(int row, int column) const override { return rows[row][column]; }
    void SetCellText(int row, int column, const std::u16string& text) override {
        rows[row][column] = text;
    }
    int AppendEmptyRow() override {
        rows.push_back({u"", u""});
        return RowCount() - 1;
    }
    void DeleteRow(int row) override {
        // Later rows move up by one, so the old index would name a different row. The selection is
        // therefore cleared, and a caller that wants one must select again.
        rows.erase(rows.begin() + row);
        selected = -1;
    }
    int SelectedRow() const override { return selected; }
    void SelectRow(int row) override { selected = row; }
    int ColumnAt(int x, int) const override { return x < 100 ? 0 : 1; }
    CellRect RectOfCell(int row, int column) const override {
        return {column * 100, row * 20, 100, 20};
    }
    int ColumnWidth(int) const override { return 100; }
    bool CreateEditor() override {
        ++creations;
        return true;
    }
    bool EditorVisible() const override { return visible; }
    void ShowEditor(const CellRect& e, const CellRect& b, const std::u16string& text) override {
        visible = true;
        editor = e;
        button = b;
        editorText = text;
    }
    void HideEditor() override { visible = false; }
    std::u16string EditorText() const override { return editorText; }
    void SetEditorText(const std::u16string& text) override { editorText = text; }
    void FocusEditor() override { focus = "editor"; }
    void FocusList() override { focus = "list"; }
    // Looks up the cell at the middle of the editor. With the editor at {100, 0, 80, 20} the
    // middle is x 140, y 10, which gives row 0 and column 1. A middle below the last row gives no
    // cell.
    std::optional<std::pair<int, int>> CellUnderEditor() const override {
        const int row = (editor.y + editor.height / 2) / 20;
        if (row >= RowCount()) {
            return std::nullopt;
        }
        return std::make_pair(row, ColumnAt(editor.x + editor.width / 2, row));
    }
    bool CursorInEditor() const override { return cursorInEditor; }
    std::optional<std::u16string> BrowseForFolder(const std::u16string& title) override {
        browseTitle = title;
        // An unset folder plays a dialog closed without a choice.
        return folder;
    }

    std::vector<std::vector<std::u16string>> rows;
    int selected = -1;
    int creations = 0;
    bool visible = false;
    bool cursorInEditor = false;
    CellRect editor{}, button{};
    std::u16string editorText, browseTitle;
    std::optional<std::u16string> folder;
    std::string focus;
};

TEST(EditableList, DoubleClickBelowTheRowsAddsOrReusesARowAndEditsTheColumnUnderTheMouse) {
    FakeEditableView view;
    CEditableList list(view);
    // The row is negative, so the column comes from x: 150 lies in the second column, although the
    // column argument is 0.
    list.OnDoubleClick(-1, 0, 150);
    ASSERT_EQ(view.RowCount(), 1);
    EXPECT_EQ(view.selected, 0);
    EXPECT_TRUE(view.visible);
    // The 100 pixel cell is shared: 80 for the text and the last 20 for the button.
    EXPECT_EQ(view.editor, (CellRect{100, 0, 80, 20}));
    EXPECT_EQ(view.button, (CellRect{180, 0, 20, 20}));
    EXPECT_EQ(view.focus, "editor");
    list.OnDoubleClick(0, 0, 10); // while editing: ignored
    EXPECT_EQ(view.editor.x, 100);
    list.OnEditorEscape();

    view.rows[0] = {u"  ", u"\t"}; // blank: reused
    list.OnDoubleClick(-2, 0, 10);
    EXPECT_EQ(view.RowCount(), 1);
    list.OnEditorEscape();
    // One cell with visible text is enough to make the row count as used, so the next double click
    // appends a second row at y 20.
    view.rows[0][1] = u" x ";
    list.OnDoubleClick(-1, 0, 10);
    EXPECT_EQ(view.RowCount(), 2);
    EXPECT_EQ(view.editor.y, 20);
    EXPECT_EQ(view.creations, 1) << "the editor is created once";
}

TEST(EditableList, EnterStoresEscapeDropsAndAClickElsewhereStores) {
    FakeEditableView view;
    view.rows = {{u"a", u"b"}, {u"c", u"d"}};
    CEditableList list(view);
    // On an existing row the column argument decides: x is 0, yet the text of column 1 is loaded.
    list.OnDoubleClick(1, 1, 0);
    EXPECT_EQ(view.editorText, u"d");
    view.editorText = u"typed";
    list.OnEditorEscape();
    EXPECT_EQ(view.rows[1][1], u"d");
    EXPECT_FALSE(view.visible);
    EXPECT_EQ(view.focus, "list");

    list.OnDoubleClick(1, 1, 0);
    view.editorText = u"typed";
    list.OnEditorEnter();
    EXPECT_EQ(view.rows[1][1], u"typed");

    list.OnDoubleClick(0, 0, 0);
    view.editorText = u"inside";
    view.cursorInEditor = true;
    list.OnItemChanging();
    EXPECT_TRUE(view.visible) << "a click inside the editor keeps editing";
    view.cursorInEditor = false;
    list.OnItemChanging();
    EXPECT_FALSE(view.visible);
    EXPECT_EQ(view.rows[0][0], u"inside");
}

TEST(EditableList, BrowseReplacesOnlyTheEditorsText) {
    FakeEditableView view;
    view.rows = {{u"a", u"b"}};
    CEditableList list(view);
    list.OnDoubleClick(0, 1, 0);
    view.folder = u"/home/dev/src";
    list.OnBrowse();
    EXPECT_EQ(view.browseTitle, u"Please choose a path:");
    EXPECT_EQ(view.editorText, u"/home/dev/src");
    EXPECT_EQ(view.rows[0][1], u"b") << "not stored before Enter";
    // Without a folder the text must stay as it was. Focus is cleared first so that the check
    // below can be met just by this second call.
    view.folder.reset();
    view.focus.clear();
    list.OnBrowse();
    EXPECT_EQ(view.editorText, u"/home/dev/src");
    EXPECT_EQ(view.focus, "editor");
    list.OnEditorEnter();
    EXPECT_EQ(view.rows[0][1], u"/home/dev/src");
}

TEST(EditableList, DeleteRemovesTheSelectedRowAndSelectsTheNextOne) {
    FakeEditableView view;
    view.rows = {{u"a", u""}, {u"b", u""}, {u"c", u""}};
    CEditableList list(view);
    list.OnDeleteKey(); // no selection
    EXPECT_EQ(view.RowCount(), 3);
    view.selected = 1;
    // The fake drops its selection on deletion, so the 1 expected below proves that the list
    // selected again. Row "c" has moved up into index 1.
    list.OnDeleteKey();
    ASSERT_EQ(view.RowCount(), 2);
    EXPECT_EQ(view.rows[1][0], u"c");
    EXPECT_EQ(view.selected, 1);
    // Row 1 is now the last one; nothing moves into its place and the selection stays at -1.
    list.OnDeleteKey(); // the last row
    EXPECT_EQ(view.RowCount(), 1);
    EXPECT_EQ(view.selected, -1);
}

} // namespace
} // namespace kinglet::lists
