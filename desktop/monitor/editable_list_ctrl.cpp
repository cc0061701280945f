/*
 * Gives a report list in-place cell editing by carrying out, with wxWidgets calls, what the rules
 * in m_editing ask for. Mouse and key events on the rows window go to m_editing, which works
 * through the view methods to read cells, place the editor and store text. Hits, cell rectangles
 * and the editor's position all use the coordinates of m_rows, so they can be compared directly.
 * CreateEditor must run before the other editor methods, which use m_editor unchecked, apart from
 * EditorVisible.
 */
#include "editable_list_ctrl.h"

#include "list_rows_window.h"
#include "virtual_list_control.h"

#include <wx/dirdlg.h>

namespace kinglet::monitor {
namespace {

constexpr int kEditorId = 1;
constexpr int kBrowseId = 2;

} // namespace

CEditableListCtrl::CEditableListCtrl(wxWindow* parent, wxWindowID id)
    : wxListCtrl(parent, id, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxLC_SINGLE_SEL) {
    // The rows window may be a child or the control itself. Mouse events arrive in its
    // coordinates, so the handlers and the editor are attached to it.
    m_rows = ListRowsWindow(*this);
    m_rows->Bind(wxEVT_LEFT_DCLICK, &CEditableListCtrl::OnDoubleClick, this);
    m_rows->Bind(wxEVT_KEY_DOWN, &CEditableListCtrl::OnKeyDown, this);
    // A click that moves the selection ends an edit left open.
    m_rows->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& event) {
        m_editing.OnItemChanging();
        // Without Skip the list would not get the click and could not select the row.
        event.Skip();
    });
}

std::pair<long, long> CEditableListCtrl::HitCell(const wxPoint& point) const {
    // Rows and columns are found from their rectangles, which every toolkit's
    // list reports alike (the hit tests differ in coordinates and in when
    // they know a new row).
    long row = -1;
    for (long i = 0; i < GetItemCount(); ++i) {
        wxRect rect;
        GetItemRect(i, rect);
        rect = RowsRect(rect);
        if (point.y >= rect.GetTop() && point.y <= rect.GetBottom()) {
            row = i;
            break;
        }
    }
    long column = -1;
    // right is the running right edge and lies outside the column: with widths 100 and 150, x 99
    // is column 0, x 100 is column 1 and x 250 gives -1.
    for (int i = 0, right = 0; i < GetColumnCount(); ++i) {
        right += GetColumnWidth(i);
        if (point.x >= 0 && point.x < right) {
            column = i;
            break;
        }
    }
    return {row, column};
}

wxRect CEditableListCtrl::RowsRect(const wxRect& inControl) const {
    if (m_rows == this) {
        return inControl;
    }
    // Converts through screen coordinates, the frame both windows share; only the position shifts,
    // the size stays.
    return {m_rows->ScreenToClient(ClientToScreen(inControl.GetPosition())), inControl.GetSize()};
}

void CEditableListCtrl::OnDoubleClick(wxMouseEvent& event) {
    const auto [row, column] = HitCell(event.GetPosition());
    // A miss is passed on as -1, so m_editing has to deal with points outside the cells.
    m_editing.OnDoubleClick(static_cast<int>(row), static_cast<int>(column), event.GetX());
}

void CEditableListCtrl::OnKeyDown(wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_DELETE) {
        m_editing.OnDeleteKey();
    }
    event.Skip();
}

std::u16string CEditableListCtrl::CellText(int row, int column) const {
    return FromWx(GetItemText(row, column));
}

void CEditableListCtrl::SetCellText(int row, int column, const std::u16string& text) {
    SetItem(row, column, ToWx(text));
}

int CEditableListCtrl::AppendEmptyRow() {
    const long row = InsertItem(GetItemCount(), wxEmptyString);
    if (GetColumnCount() > 1) {
        SetItem(row, 1, wxEmptyString);
    }
    return static_cast<int>(row);
}

int CEditableListCtrl::SelectedRow() const {
    // Starting from -1 searches from the first row; the result is -1 when none is selected.
    return static_cast<int>(GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED));
}

void CEditableListCtrl::SelectRow(int row) {
    SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                 wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
}

int CEditableListCtrl::ColumnAt(int x, int row) const {
    wxRect rect;
    GetItemRect(row, rect);
    rect = RowsRect(rect);
    // Only the column is used. It depends on x alone, and the row's middle just completes the
    // point.
    return static_cast<int>(HitCell({x, rect.y + rect.height / 2}).second);
}

lists::CellRect CEditableListCtrl::RectOfCell(int row, int column) const {
    wxRect rect;
    GetSubItemRect(row, column, rect);
    rect = RowsRect(rect);
    return {rect.x, rect.y, rect.width, rect.height};
}

bool CEditableListCtrl::CreateEditor() {
    m_editor = new wxTextCtrl(m_rows, kEditorId, wxEmptyString, wxPoint(10, 10), wxSize(190, 90),
                              wxTE_PROCESS_ENTER | wxBORDER_NONE);
    m_editor->Hide();
    m_browse =
        new wxButton(m_rows, kBrowseId, "...", wxPoint(10, 10), wxSize(190, 90), wxBU_EXACTFIT);
    m_browse->Hide();
    // wxEVT_CHAR_HOOK arrives before normal key handling, and Enter and Escape are not skipped, so
    // they reach the editing rules instead of a surrounding dialog's OK or Cancel button.
    m_editor->Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_RETURN || event.GetKeyCode() == WXK_NUMPAD_ENTER) {
            m_editing.OnEditorEnter();
        } else if (event.GetKeyCode() == WXK_ESCAPE) {
            m_editing.OnEditorEscape();
        } else {
            event.Skip();
        }
    });
    m_browse->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_editing.OnBrowse(); });
    return true;
}

void CEditableListCtrl::ShowEditor(const lists::CellRect& editor, const lists::CellRect& button,
                                   const std::u16string& text) {
    m_editor->SetSize(editor.x, editor.y, editor.width, editor.height);
    m_browse->SetSize(button.x, button.y, button.width, button.height);
    // ChangeValue, unlike SetValue, sends no text event.
    m_editor->ChangeValue(ToWx(text));
    m_editor->Show();
    m_browse->Show();
}

void CEditableListCtrl::HideEditor() {
    m_editor->Hide();
    m_browse->Hide();
}

std::u16string CEditableListCtrl::EditorText() const {
    return FromWx(m_editor->GetValue());
}

void CEditableListCtrl::SetEditorText(const std::u16string& text) {
    m_editor->ChangeValue(ToWx(text));
}

void CEditableListCtrl::FocusEditor() {
    m_editor->SetFocus();
    m_editor->SelectAll();
    m_editor->ShowPosition(m_editor->GetLastPosition());
}

std::optional<std::pair<int, int>> CEditableListCtrl::CellUnderEditor() const {
    const wxRect editor = m_editor->GetRect();
    // The cell is found from the editor's centre, not from a remembered row: an editor at (100,
    // 20) sized 80 by 18 is looked up at (140, 29).
    const auto [row, column] = HitCell(editor.GetPosition() + editor.GetSize() / 2);
    if (row < 0 || column < 0) {
        return std::nullopt;
    }
    return std::make_pair(static_cast<int>(row), static_cast<int>(column));
}

bool CEditableListCtrl::CursorInEditor() const {
    return m_editor->GetScreenRect().Contains(wxGetMousePosition());
}

std::optional<std::u16string> CEditableListCtrl::BrowseForFolder(const std::u16string& title) {
    wxDirDialog dialog(this, ToWx(title));
    // Cancelling and an empty path both give no value, so a returned folder is never an empty
    // path.
    if (dialog.ShowModal() != wxID_OK || dialog.GetPath().IsEmpty()) {
        return std::nullopt;
    }
    return FromWx(dialog.GetPath());
}

} // namespace kinglet::monitor
