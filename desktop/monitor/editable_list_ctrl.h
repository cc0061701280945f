#pragma once

#include "kinglet/lists/editable_list.h"

#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>

// CEditableListCtrl: a report list whose cells are edited in place, with a
// "..." button that browses for a folder. The owner fills the rows and reads
// the texts back; the editing rules are CEditableList's.
namespace kinglet::monitor {

class CEditableListCtrl : public wxListCtrl, private lists::IEditableListView {
public:
    CEditableListCtrl(wxWindow* parent, wxWindowID id);

    // Entry points of the editing rules, also for tests.
    lists::CEditableList& Editing() { return m_editing; }
    wxTextCtrl* Editor() const { return m_editor; }

private:
    void OnDoubleClick(wxMouseEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    // The row and column under a point of the rows window; row -1 below the rows.
    std::pair<long, long> HitCell(const wxPoint& point) const;
    // A rectangle of the control's client area in the rows window's coordinates.
    wxRect RowsRect(const wxRect& inControl) const;

    // lists::IEditableListView
    int RowCount() const override { return GetItemCount(); }
    int ColumnCount() const override { return GetColumnCount(); }
    std::u16string CellText(int row, int column) const override;
    void SetCellText(int row, int column, const std::u16string& text) override;
    int AppendEmptyRow() override;
    void DeleteRow(int row) override { DeleteItem(row); }
    int SelectedRow() const override;
    void SelectRow(int row) override;
    int ColumnAt(int x, int row) const override;
    lists::CellRect RectOfCell(int row, int column) const override;
    int ColumnWidth(int column) const override { return GetColumnWidth(column); }
    bool CreateEditor() override;
    bool EditorVisible() const override { return m_editor && m_editor->IsShown(); }
    void ShowEditor(const lists::CellRect& editor, const lists::CellRect& button,
                    const std::u16string& text) override;
    void HideEditor() override;
    std::u16string EditorText() const override;
    void SetEditorText(const std::u16string& text) override;
    void FocusEditor() override;
    void FocusList() override { SetFocus(); }
    std::optional<std::pair<int, int>> CellUnderEditor() const override;
    bool CursorInEditor() const override;
    std::optional<std::u16string> BrowseForFolder(const std::u16string& title) override;

    lists::CEditableList m_editing{*this};
    wxTextCtrl* m_editor = nullptr;
    wxButton* m_browse = nullptr;
    wxWindow* m_rows = nullptr;
};

} // namespace kinglet::monitor
