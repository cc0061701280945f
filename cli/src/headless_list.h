// A list control without a window: it keeps the header and the rows a kind
// gives it, so that the terminal can print the cells the kind formats.
#pragma once

#include "kinglet/lists/list_control.h"

#include <string>
#include <vector>

namespace kinglet::cli {

class HeadlessList final : public lists::IListControl {
public:
    struct Column {
        std::u16string name;
        int width;
    };

    const std::vector<Column>& Columns() const { return m_columns; }

    int ColumnCount() const override { return static_cast<int>(m_columns.size()); }
    void InsertColumn(int position, std::u16string_view name, int width) override;
    void SetColumn(int position, std::u16string_view name, int width) override;
    void DeleteColumn(int position) override;
    int ColumnWidth(int position) const override { return m_columns[position].width; }
    void SetColumnWidth(int position, int width) override { m_columns[position].width = width; }
    void SetSortArrow(int, lists::SortArrow) override {}
    // Wide enough that fitting the last column changes nothing.
    int WindowWidth() const override { return 0; }

    int RowCount() const override { return static_cast<int>(m_rows.size()); }
    void InsertRow(int position, lists::RowData data) override;
    void DeleteRow(int row) override;
    void DeleteAllRows() override { m_rows.clear(); }
    lists::RowData RowDataAt(int row) const override;
    void SortRows(const std::function<int(lists::RowData, lists::RowData)>& compare) override;
    void RepaintAll() override {}
    void RepaintRow(int) override {}

    // The terminal has no selection.
    int SelectedRow() const override { return -1; }
    void SetRowSelected(int, bool) override {}
    void SetRowFocused(int, bool) override {}
    void SetFocus() override {}
    void SetIcons(std::span<const int>) override {}

private:
    std::vector<Column> m_columns;
    std::vector<lists::RowData> m_rows;
};

} // namespace kinglet::cli
