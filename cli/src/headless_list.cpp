/*
 * Keeps columns and rows in two vectors, where a position is an index and changes with each
 * insertion or removal before it.
 */
#include "headless_list.h"

#include <algorithm>

namespace kinglet::cli {

// `position` must lie between 0 and ColumnCount(); unlike a row's, it is not clamped.
void HeadlessList::InsertColumn(int position, std::u16string_view name, int width) {
    m_columns.insert(m_columns.begin() + position, Column{std::u16string(name), width});
}

void HeadlessList::SetColumn(int position, std::u16string_view name, int width) {
    m_columns[position] = Column{std::u16string(name), width};
}

void HeadlessList::DeleteColumn(int position) {
    m_columns.erase(m_columns.begin() + position);
}

void HeadlessList::InsertRow(int position, lists::RowData data) {
    // With three rows, position 99 appends and -1 inserts at the front.
    m_rows.insert(m_rows.begin() + std::clamp(position, 0, RowCount()), data);
}

void HeadlessList::DeleteRow(int row) {
    if (row >= 0 && row < RowCount()) {
        m_rows.erase(m_rows.begin() + row);
    }
}

// A row out of range gives null.
lists::RowData HeadlessList::RowDataAt(int row) const {
    return row >= 0 && row < RowCount() ? m_rows[row] : nullptr;
}

void HeadlessList::SortRows(const std::function<int(lists::RowData, lists::RowData)>& compare) {
    // Rows that compare equal keep their previous order.
    std::stable_sort(m_rows.begin(), m_rows.end(),
                     [&](lists::RowData a, lists::RowData b) { return compare(a, b) < 0; });
}

} // namespace kinglet::cli
