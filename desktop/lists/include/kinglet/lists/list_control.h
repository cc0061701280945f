#pragma once

#include <functional>
#include <kinglet/lists/record_entry.h>
#include <span>
#include <string_view>

// The list-control port: what a list kind asks of the list it fills. The
// monitor implements it over a virtual-mode wxListCtrl; tests implement it with
// a recording fake. A row holds no text: its item data points at the record entry
// the kind keeps in its store, and cell texts are asked for on demand.
namespace kinglet::lists {

using RowData = RecordEntry*;

enum class SortArrow { None, Up, Down };

// A row's text background when the kind highlights it.
struct RowColour {
    unsigned char red, green, blue;
};

class IListControl {
public:
    virtual ~IListControl() = default;

    // Header columns, by display position.
    virtual int ColumnCount() const = 0;
    virtual void InsertColumn(int position, std::u16string_view name, int width) = 0;
    virtual void SetColumn(int position, std::u16string_view name, int width) = 0;
    virtual void DeleteColumn(int position) = 0;
    virtual int ColumnWidth(int position) const = 0;
    virtual void SetColumnWidth(int position, int width) = 0;
    virtual void SetSortArrow(int position, SortArrow arrow) = 0;
    // Width of the list window's outer rectangle, for fitting the last column.
    virtual int WindowWidth() const = 0;

    // Rows and their item data.
    virtual int RowCount() const = 0;
    // Inserts a row at position (RowCount() appends).
    virtual void InsertRow(int position, RowData data) = 0;
    virtual void DeleteRow(int row) = 0;
    virtual void DeleteAllRows() = 0;
    virtual RowData RowDataAt(int row) const = 0;
    // Reorders the rows by their item data; the selection follows its row.
    virtual void SortRows(const std::function<int(RowData, RowData)>& compare) = 0;
    // Repaints every visible row once (texts are asked for again).
    virtual void RepaintAll() = 0;
    // Repaints that row once, if it is visible.
    virtual void RepaintRow(int row) = 0;

    // Selection and focus (single selection).
    virtual int SelectedRow() const = 0; // -1 when no row is selected
    virtual void SetRowSelected(int row, bool selected) = 0;
    virtual void SetRowFocused(int row, bool focused) = 0;
    virtual void SetFocus() = 0;

    // The small icons every row shows (the kind's icon ids, in order).
    virtual void SetIcons(std::span<const int> iconIds) = 0;
};

} // namespace kinglet::lists
