#pragma once

#include <cstdint>
#include <functional>
#include <kinglet/lists/list_control.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/weakref.h>

// A report-mode, single-selection wxListCtrl in virtual mode behind the
// list-control port. The control keeps only the rows' item data; texts and
// row colours come from the kind on demand.
namespace kinglet::monitor {

using lists::RowColour;

class VirtualListControl;

// The window itself: a virtual wxListCtrl that asks its control for texts,
// icons and row colours.
class VirtualListWindow : public wxListCtrl {
public:
    VirtualListWindow(wxWindow* parent, wxWindowID id, VirtualListControl& control);

    // The control goes before its window when the pane's view is deleted;
    // the window then shows nothing until it is destroyed too.
    void ForgetControl() { m_control = nullptr; }

private:
    wxString OnGetItemText(long item, long column) const override;
    int OnGetItemColumnImage(long item, long column) const override;
    wxItemAttr* OnGetItemAttr(long item) const override;

    VirtualListControl* m_control;
    mutable wxItemAttr m_highlight;
};

class VirtualListControl : public lists::IListControl {
public:
    using CellTextSource = std::function<std::u16string(int row, int position)>;
    using RowColourSource = std::function<std::optional<RowColour>(int row)>;

    // Creates the list window as a child of parent; the window is owned by its
    // parent, this object by whoever hosts the pane.
    explicit VirtualListControl(wxWindow* parent, wxWindowID id = wxID_ANY);
    ~VirtualListControl() override;
    VirtualListControl(const VirtualListControl&) = delete;
    VirtualListControl& operator=(const VirtualListControl&) = delete;

    VirtualListWindow* Window() const { return m_window; }
    void SetCellTextSource(CellTextSource source) { m_cellText = std::move(source); }
    void SetRowColourSource(RowColourSource source) { m_rowColour = std::move(source); }

    int ColumnCount() const override;
    void InsertColumn(int position, std::u16string_view name, int width) override;
    void SetColumn(int position, std::u16string_view name, int width) override;
    void DeleteColumn(int position) override;
    int ColumnWidth(int position) const override;
    void SetColumnWidth(int position, int width) override;
    void SetSortArrow(int position, lists::SortArrow arrow) override;
    int WindowWidth() const override;

    int RowCount() const override;
    void InsertRow(int position, lists::RowData data) override;
    void DeleteRow(int row) override;
    void DeleteAllRows() override;
    lists::RowData RowDataAt(int row) const override;
    void SortRows(const std::function<int(lists::RowData, lists::RowData)>& compare) override;
    void RepaintAll() override;
    void RepaintRow(int row) override;

    int SelectedRow() const override;
    void SetRowSelected(int row, bool selected) override;
    void SetRowFocused(int row, bool focused) override;
    void SetFocus() override;
    void SetIcons(std::span<const int> iconIds) override;

private:
    friend class VirtualListWindow;

    // Keeps the selected and focused rows on their records when rows move.
    lists::RowData SelectedData() const;
    void Reselect(lists::RowData selected);
    void MoveSelection(int from, int to);

    std::vector<lists::RowData> m_rows;
    CellTextSource m_cellText;
    RowColourSource m_rowColour;
    std::unique_ptr<wxImageList> m_icons;
    VirtualListWindow* m_window;
    // Empty once the toolkit has destroyed the window.
    wxWeakRef<VirtualListWindow> m_windowAlive;
};

wxString ToWx(std::u16string_view text);
std::u16string FromWx(const wxString& text);

} // namespace kinglet::monitor
