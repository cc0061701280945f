#pragma once

#include <optional>
#include <string>

// The in-place cell editor of an editable report list: a one-line editor and
// a "..." folder button over one cell. The list and its editor are reached
// through IEditableListView; the control stores nothing itself.
namespace kinglet::lists {

struct CellRect {
    int x, y, width, height;

    bool operator==(const CellRect&) const = default;
};

class IEditableListView {
public:
    virtual ~IEditableListView() = default;

    virtual int RowCount() const = 0;
    virtual int ColumnCount() const = 0;
    virtual std::u16string CellText(int row, int column) const = 0;
    virtual void SetCellText(int row, int column, const std::u16string& text) = 0;
    // Appends a row with empty texts in its first two columns; its index.
    virtual int AppendEmptyRow() = 0;
    virtual void DeleteRow(int row) = 0;
    virtual int SelectedRow() const = 0; // -1 when none
    virtual void SelectRow(int row) = 0;
    // The column at a horizontal position, on the vertical centre of a row.
    virtual int ColumnAt(int x, int row) const = 0;
    // A cell's rectangle in the coordinates the editor is placed in.
    virtual CellRect RectOfCell(int row, int column) const = 0;
    virtual int ColumnWidth(int column) const = 0;

    // The editor and its button; created once, on first use.
    virtual bool CreateEditor() = 0;
    virtual bool EditorVisible() const = 0;
    virtual void ShowEditor(const CellRect& editor, const CellRect& button,
                            const std::u16string& text) = 0;
    virtual void HideEditor() = 0;
    virtual std::u16string EditorText() const = 0;
    virtual void SetEditorText(const std::u16string& text) = 0;
    // Focus in the editor, all its text selected and the caret in view.
    virtual void FocusEditor() = 0;
    virtual void FocusList() = 0;
    // The cell whose label lies under the editor's centre, if any.
    virtual std::optional<std::pair<int, int>> CellUnderEditor() const = 0;
    virtual bool CursorInEditor() const = 0;
    // The platform's folder browser; none when cancelled.
    virtual std::optional<std::u16string> BrowseForFolder(const std::u16string& title) = 0;
};

inline constexpr int kBrowseButtonWidth = 20;
inline constexpr std::u16string_view kBrowseTitle = u"Please choose a path:";

class CEditableList {
public:
    explicit CEditableList(IEditableListView& view) : m_view(view) {}

    // A double click; row -1 (or -2) when it hit no row, then the last row
    // is reused when blank, or a new row is added.
    void OnDoubleClick(int row, int column, int x);
    // Enter in the editor: the text goes into the cell under it.
    void OnEditorEnter();
    // Escape in the editor: nothing is stored.
    void OnEditorEscape();
    // A row is about to change: a click outside the editor ends the edit.
    void OnItemChanging();
    // Delete in the list: the first selected row goes.
    void OnDeleteKey();
    // The "..." button: a chosen folder replaces the editor's text only.
    void OnBrowse();

private:
    bool RowHasText(int row) const;
    void StoreEdit();
    void EndEdit();

    IEditableListView& m_view;
    bool m_editorCreated = false;
};

} // namespace kinglet::lists
