#include "virtual_list_control.h"

#include "kind_icons.h"
#include "kinglet/protocol/text.h"

#include <algorithm>

namespace kinglet::monitor {

// Text crosses between UTF-16 and the toolkit's strings through UTF-8, with
// the protocol library's codec.
wxString ToWx(std::u16string_view text) {
    return wxString::FromUTF8(protocol::Utf16ToUtf8(text));
}

std::u16string FromWx(const wxString& text) {
    return protocol::Utf8ToUtf16(text.utf8_string());
}

VirtualListWindow::VirtualListWindow(wxWindow* parent, wxWindowID id, VirtualListControl& control)
    : wxListCtrl(parent, id, wxDefaultPosition, wxDefaultSize,
                 wxLC_REPORT | wxLC_VIRTUAL | wxLC_SINGLE_SEL | wxLC_HRULES | wxLC_VRULES),
      m_control(&control) {
    // The toolkit's double buffering stands in for the erase guard: a timed
    // refresh repaints rows over the old picture without blanking the list.
    SetDoubleBuffered(true);
}

wxString VirtualListWindow::OnGetItemText(long item, long column) const {
    if (m_control == nullptr) {
        return {};
    }
    const auto& c = *m_control;
    // While DeleteRow is between its erase and SetItemCount, the window's count is one higher than
    // RowCount(), so an index past the end gets empty text.
    if (!c.m_cellText || item < 0 || item >= c.RowCount()) {
        return {};
    }
    return ToWx(c.m_cellText(static_cast<int>(item), static_cast<int>(column)));
}

int VirtualListWindow::OnGetItemColumnImage(long, long column) const {
    if (m_control == nullptr) {
        return -1;
    }
    const auto& icons = m_control->m_icons;
    // Rows share image 0 of the list, in the first column only; -1 tells the toolkit to draw no
    // image.
    return column == 0 && icons && icons->GetImageCount() > 0 ? 0 : -1;
}

wxItemAttr* VirtualListWindow::OnGetItemAttr(long item) const {
    if (m_control == nullptr || !m_control->m_rowColour) {
        return nullptr;
    }
    const auto colour = m_control->m_rowColour(static_cast<int>(item));
    if (!colour) {
        return nullptr;
    }
    // One attribute object serves all coloured rows, so the returned pointer describes this row
    // only until the next coloured row is asked for.
    m_highlight.SetBackgroundColour(wxColour(colour->red, colour->green, colour->blue));
    return &m_highlight;
}

// The window receives this control's address during construction. The members it reads back are
// declared before m_window, so they are already built by then.
VirtualListControl::VirtualListControl(wxWindow* parent, wxWindowID id)
    : m_window(new VirtualListWindow(parent, id, *this)), m_windowAlive(m_window) {}

VirtualListControl::~VirtualListControl() {
    // Empty when the parent destroyed the window first. Otherwise the window outlives this object,
    // and its callbacks must stop reaching back here.
    if (m_windowAlive) {
        m_windowAlive->ForgetControl();
    }
}

int VirtualListControl::ColumnCount() const {
    return m_window->GetColumnCount();
}

void VirtualListControl::InsertColumn(int position, std::u16string_view name, int width) {
    m_window->InsertColumn(position, ToWx(name), wxLIST_FORMAT_LEFT, width);
}

void VirtualListControl::SetColumn(int position, std::u16string_view name, int width) {
    wxListItem item;
    item.SetMask(wxLIST_MASK_TEXT | wxLIST_MASK_WIDTH | wxLIST_MASK_FORMAT);
    item.SetText(ToWx(name));
    item.SetWidth(width);
    item.SetAlign(wxLIST_FORMAT_LEFT);
    m_window->SetColumn(position, item);
}

void VirtualListControl::DeleteColumn(int position) {
    m_window->DeleteColumn(position);
}
int VirtualListControl::ColumnWidth(int position) const {
    return m_window->GetColumnWidth(position);
}
void VirtualListControl::SetColumnWidth(int position, int width) {
    m_window->SetColumnWidth(position, width);
}

void VirtualListControl::SetSortArrow(int position, lists::SortArrow arrow) {
    if (arrow == lists::SortArrow::None) {
        // One column at most carries the arrow, so clearing it for column 0 must not remove an
        // arrow that stands on column 2.
        if (m_window->GetSortIndicator() == position) {
            m_window->RemoveSortIndicator();
        }
        return;
    }
    m_window->ShowSortIndicator(position, arrow == lists::SortArrow::Up);
}

int VirtualListControl::WindowWidth() const {
    return m_window->GetSize().GetWidth();
}

int VirtualListControl::RowCount() const {
    return static_cast<int>(m_rows.size());
}

// The selection is read before the insertion because the window keeps the old index. With row 3
// selected, inserting at 1 or 3 moves the selection to 4, while inserting at 5 leaves it. An index
// out of range is clamped to the nearest end, and no selection (-1) never moves.
void VirtualListControl::InsertRow(int position, lists::RowData data) {
    const int selected = SelectedRow();
    position = std::clamp(position, 0, RowCount());
    m_rows.insert(m_rows.begin() + position, data);
    // The count must grow before the selection moves: if the last row was selected, its new index
    // exists only under the new count.
    m_window->SetItemCount(RowCount());
    if (selected >= position) {
        MoveSelection(selected, selected + 1);
    }
}

void VirtualListControl::DeleteRow(int row) {
    if (row < 0 || row >= RowCount()) {
        return;
    }
    const int selected = SelectedRow();
    m_rows.erase(m_rows.begin() + row);
    // The deleted row's states are cleared while its index still exists in the window; otherwise
    // the next record to slide into that index would appear selected.
    if (selected == row) {
        MoveSelection(selected, -1);
    }
    m_window->SetItemCount(RowCount());
    // With five rows, row 4 selected and row 1 deleted, the count is now 4. MoveSelection then
    // skips clearing the vanished index 4 and selects index 3, where the record now is.
    if (selected > row) {
        MoveSelection(selected, selected - 1);
    }
    // The window knows only the count, so it must be told that the rows below the deleted one have
    // new contents.
    m_window->Refresh();
}

void VirtualListControl::DeleteAllRows() {
    m_rows.clear();
    m_window->DeleteAllItems();
}

lists::RowData VirtualListControl::RowDataAt(int row) const {
    // Null for a bad index, including the -1 of an empty selection, which lets SelectedData pass
    // SelectedRow on unchecked.
    return row >= 0 && row < RowCount() ? m_rows[row] : nullptr;
}

void VirtualListControl::SortRows(
    const std::function<int(lists::RowData, lists::RowData)>& compare) {
    // Remembered as a record, since its index means nothing after the sort.
    const lists::RowData selected = SelectedData();
    // A negative result puts a before b; rows that compare equal keep their present order.
    std::stable_sort(m_rows.begin(), m_rows.end(),
                     [&](lists::RowData a, lists::RowData b) { return compare(a, b) < 0; });
    Reselect(selected);
    m_window->Refresh();
}

void VirtualListControl::RepaintAll() {
    m_window->Refresh();
}

void VirtualListControl::RepaintRow(int row) {
    m_window->RefreshItem(row);
}

int VirtualListControl::SelectedRow() const {
    return static_cast<int>(m_window->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED));
}

void VirtualListControl::SetRowSelected(int row, bool selected) {
    // The last argument is the mask of states to change, so selecting a row leaves its focus
    // alone, and SetRowFocused likewise leaves the selection.
    m_window->SetItemState(row, selected ? wxLIST_STATE_SELECTED : 0, wxLIST_STATE_SELECTED);
}

void VirtualListControl::SetRowFocused(int row, bool focused) {
    m_window->SetItemState(row, focused ? wxLIST_STATE_FOCUSED : 0, wxLIST_STATE_FOCUSED);
}

void VirtualListControl::SetFocus() {
    m_window->SetFocus();
}

void VirtualListControl::SetIcons(std::span<const int> iconIds) {
    m_icons = std::make_unique<wxImageList>(16, 16, true, 1);
    for (int id : iconIds) {
        m_icons->Add(KindIcon(id));
    }
    // SetImageList does not take ownership, so m_icons has to hold the list.
    m_window->SetImageList(m_icons.get(), wxIMAGE_LIST_SMALL);
}

lists::RowData VirtualListControl::SelectedData() const {
    return RowDataAt(SelectedRow());
}

// Called after m_rows is reordered, while the window still has the old index selected. A null or
// absent record clears the selection; if the same record occurs twice, the first one gets it.
void VirtualListControl::Reselect(lists::RowData selected) {
    const auto found = std::find(m_rows.begin(), m_rows.end(), selected);
    const int now =
        selected && found != m_rows.end() ? static_cast<int>(found - m_rows.begin()) : -1;
    MoveSelection(SelectedRow(), now);
}

void VirtualListControl::MoveSelection(int from, int to) {
    if (from == to) {
        return;
    }
    constexpr long kStates = wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED;
    // The old index can lie past the end after a deletion, and -1 means there was none.
    if (from >= 0 && from < m_window->GetItemCount()) {
        m_window->SetItemState(from, 0, kStates);
    }
    if (to >= 0) {
        m_window->SetItemState(to, kStates, kStates);
    }
}

} // namespace kinglet::monitor
