/*
 * Lets the user edit list cells through one floating editor with a browse button beside it. A
 * double click opens it over a cell, Enter stores the text, Escape drops it, and a change of item
 * stores it unless the cursor is in the editor. The editor is created on first use and then
 * reused, with m_editorCreated recording that.
 */
#include <kinglet/lists/editable_list.h>

namespace kinglet::lists {
namespace {

bool IsBlankUnit(char16_t unit) {
    return unit == u' ' || (unit >= u'\t' && unit <= u'\r');
}

bool IsBlank(const std::u16string& text) {
    for (char16_t unit : text) {
        if (!IsBlankUnit(unit)) {
            return false;
        }
    }
    return true;
}

} // namespace

bool CEditableList::RowHasText(int row) const {
    for (int column = 0; column < m_view.ColumnCount(); ++column) {
        if (!IsBlank(m_view.CellText(row, column))) {
            return true;
        }
    }
    return false;
}

void CEditableList::OnDoubleClick(int row, int column, int x) {
    if (row < 0) {
        row = m_view.RowCount() - 1;
        // The count is tested first, so RowHasText is not asked about row -1 in an empty list. A
        // blank last row is reused rather than adding another.
        if (m_view.RowCount() == 0 || RowHasText(row)) {
            row = m_view.AppendEmptyRow();
        }
        column = m_view.ColumnAt(x, row);
        m_view.SelectRow(row);
    }
    if (!m_editorCreated) {
        // After a failure the flag stays false, and the next double click tries again.
        m_editorCreated = m_view.CreateEditor();
        if (!m_editorCreated) {
            return;
        }
    }
    if (m_view.EditorVisible() || column < 0) {
        return;
    }
    const CellRect cell = m_view.RectOfCell(row, column);
    const int width = m_view.ColumnWidth(column);
    m_view.ShowEditor(
        {cell.x, cell.y, width - kBrowseButtonWidth, cell.height},
        {cell.x + width - kBrowseButtonWidth, cell.y, kBrowseButtonWidth, cell.height},
        m_view.CellText(row, column));
    m_view.FocusEditor();
}

void CEditableList::StoreEdit() {
    if (const auto cell = m_view.CellUnderEditor()) {
        m_view.SetCellText(cell->first, cell->second, m_view.EditorText());
    }
}

void CEditableList::EndEdit() {
    m_view.HideEditor();
    m_view.FocusList();
}

void CEditableList::OnEditorEnter() {
    StoreEdit();
    EndEdit();
}

void CEditableList::OnEditorEscape() {
    EndEdit();
}

void CEditableList::OnItemChanging() {
    if (m_editorCreated && m_view.EditorVisible() && !m_view.CursorInEditor()) {
        StoreEdit();
        m_view.HideEditor();
    }
}

void CEditableList::OnDeleteKey() {
    const int selected = m_view.SelectedRow();
    if (selected < 0) {
        return;
    }
    m_view.DeleteRow(selected);
    // The following row has moved up to this index; after deleting the last row there is none to
    // select.
    if (selected < m_view.RowCount()) {
        m_view.SelectRow(selected);
    }
}

void CEditableList::OnBrowse() {
    if (const auto folder = m_view.BrowseForFolder(std::u16string(kBrowseTitle))) {
        m_view.SetEditorText(*folder);
    }
    m_view.FocusEditor();
}

} // namespace kinglet::lists
