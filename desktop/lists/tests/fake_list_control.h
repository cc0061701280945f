#pragma once

#include <algorithm>
#include <kinglet/lists/list_control.h>
#include <string>
#include <vector>

namespace kinglet::lists::testing {

// A list control that keeps what it is told and counts what changed the rows.
class FakeListControl : public IListControl {
public:
    struct Column {
        std::u16string name;
        int width;
        SortArrow arrow = SortArrow::None;
    };

    int ColumnCount() const override { return static_cast<int>(columns.size()); }
    void InsertColumn(int position, std::u16string_view name, int width) override {
        columns.insert(columns.begin() + position, Column{std::u16string(name), width});
    }
    // Name and width change, but the sort arrow stays as it was.
    void SetColumn(int position, std::u16string_view name, int width) override {
        columns[position].name = name;
        columns[position].width = width;
    }
    void DeleteColumn(int position) override { columns.erase(columns.begin() + position); }
    int ColumnWidth(int position) const override { return columns[position].width; }
    void SetColumnWidth(int position, int width) override { columns[position].width = width; }
    void SetSortArrow(int position, SortArrow arrow) override {
        // Positions outside the columns are ignored here, whereas the other column methods index
        // without a check.
        if (position >= 0 && position < ColumnCount()) {
            columns[position].arrow = arrow;
        }
    }
    int WindowWidth() const override { return windowWidth; }

    int RowCount() const override { return static_cast<int>(rows.size()); }
    void InsertRow(int position, RowData data) override {
        rows.insert(rows.begin() + position, data);
        ++inserts;
        if (selected >= position) {
            ++selected;
        }
    }
    void DeleteRow(int row) override {
        rows.erase(rows.begin() + row);
        ++deletes;
        if (selected == row) {
            selected = -1;
        } else if (selected > row) {
            --selected;
        }
    }
    void DeleteAllRows() override {
        rows.clear();
        selected = -1;
        ++clears;
    }
    RowData RowDataAt(int row) const override {
        return row >= 0 && row < RowCount() ? rows[row] : nullptr;
    }
    void SortRows(const std::function<int(RowData, RowData)>& compare) override {
        RowData sel = SelectedData();
        std::stable_sort(rows.begin(), rows.end(),
                         [&](RowData a, RowData b) { return compare(a, b) < 0; });
        ++sorts;
        Reselect(sel);
    }
    void RepaintAll() override { ++repaints; }
    void RepaintRow(int row) override { repaintedRows.push_back(row); }
    int SelectedRow() const override { return selected; }
    void SetRowSelected(int row, bool isSelected) override {
        if (isSelected) {
            selected = row;
        } else if (selected == row) {
            selected = -1;
        }
    }
    void SetRowFocused(int, bool) override {}
    void SetFocus() override {}
    void SetIcons(std::span<const int> ids) override { icons.assign(ids.begin(), ids.end()); }

    void ResetCounts() {
        inserts = deletes = clears = sorts = repaints = 0;
        repaintedRows.clear();
    }

    std::vector<Column> columns;
    std::vector<RowData> rows;
    std::vector<int> icons;
    int selected = -1;
    int windowWidth = 500;
    int inserts = 0, deletes = 0, clears = 0, sorts = 0, repaints = 0;
    std::vector<int> repaintedRows; // by RepaintRow, in call order

private:
    RowData SelectedData() const { return RowDataAt(selected); }
    void Reselect(RowData data) {
        // Finds the row by its data. If the same data occurs twice, the first one is selected;
        // null data selects nothing.
        auto it = std::find(rows.begin(), rows.end(), data);
        selected = data && it != rows.end() ? static_cast<int>(it - rows.begin()) : -1;
    }
};

} // namespace kinglet::lists::testing
