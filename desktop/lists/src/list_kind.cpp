#include <algorithm>
#include <kinglet/lists/list_kind.h>
#include <kinglet/profile/profile_store.h>
#include <kinglet/protocol/text.h>

namespace kinglet::lists {
namespace {

std::string SectionFor(const std::u16string& kindName) {
    return protocol::Utf16ToUtf8(kindName) + " view";
}

constexpr std::string_view kColumnIndexKey = "Column Index";
constexpr int kExtraColumnWidth = 200;

} // namespace

// Ids number the primary columns first and run on into the secondary ones. With 10 primary
// columns, id 9 is the last primary and id 12 is m_secondary[2]; a negative id or one past both
// sets gives null.
const ColumnDesc* CListKind::ColumnById(int32_t id) const {
    if (id < 0) {
        return nullptr;
    }
    const auto index = static_cast<size_t>(id);
    if (index < m_primary.size()) {
        return &m_primary[index];
    }
    if (index - m_primary.size() < m_secondary.size()) {
        return &m_secondary[index - m_primary.size()];
    }
    return nullptr;
}

FieldRef CListKind::FieldOf(const uint8_t* record, const ColumnDesc& column) const {
    return {{record, RecordSize()}, column.offset, column.size};
}

// A null argument keeps the control from an earlier call and sets it up again. The header is
// rebuilt before the arrow is set, since the arrow needs its column to exist; ApplyDefaultSort
// then acts only if no sort position is set.
void CListKind::Attach(IListControl* list) {
    if (list != nullptr) {
        m_list = list;
    }
    if (m_list == nullptr) {
        return;
    }
    std::vector<int> icons;
    GetIconIds(icons);
    m_list->SetIcons(icons);
    DeleteAllItems();
    RebuildHeader();
    if (m_sortPosition >= 0) {
        m_list->SetSortArrow(m_sortPosition, m_ascending ? SortArrow::Up : SortArrow::Down);
    }
    ApplyDefaultSort();
    Refresh();
}

void CListKind::Refresh() {
    SortRows();
}

std::u16string_view CListKind::GetCellText(int row, int position) {
    return CellText(RecordOfRow(row), position);
}

std::u16string_view CListKind::CellText(const uint8_t* record, int position,
                                        const FormatContext& context) {
    m_cell.Clear();
    if (record != nullptr && static_cast<size_t>(position) == m_shown.size() &&
        !ExtraColumnName().empty()) {
        m_cell.Append(ExtraCellText(record));
        return m_cell.View();
    }
    if (record == nullptr || position < 0 || static_cast<size_t>(position) >= m_shown.size()) {
        return m_cell.View();
    }
    if (const ColumnDesc* column = ColumnById(m_shown[position]); column && column->formatter) {
        column->formatter(m_cell, FieldOf(record, *column), context);
    }
    return m_cell.View();
}

void CListKind::OnItemChanged(int row) {
    if (row != -1 || m_list == nullptr) {
        return;
    }
    const int selected = m_list->SelectedRow();
    if (selected >= 0) {
        m_list->SetRowSelected(selected, false);
        m_list->SetRowFocused(selected, false);
    }
}

// A new column starts ascending and takes the arrow from the old one; another click on the same
// column flips the direction.
void CListKind::OnColumnClick(int position) {
    if (m_list == nullptr || position < 0 || static_cast<size_t>(position) >= m_shown.size()) {
        return;
    }
    if (position != m_sortPosition) {
        m_ascending = true;
        if (m_sortPosition >= 0) {
            m_list->SetSortArrow(m_sortPosition, SortArrow::None);
        }
    } else {
        m_ascending = !m_ascending;
    }
    m_sortPosition = position;
    m_list->SetSortArrow(position, m_ascending ? SortArrow::Up : SortArrow::Down);
    m_sortColumn = ColumnById(m_shown[position]);
    SortRows();
}

void CListKind::SortRows() {
    if (m_list == nullptr || m_sortColumn == nullptr || m_sortColumn->comparator == nullptr) {
        return;
    }
    const ColumnDesc& column = *m_sortColumn;
    const bool ascending = m_ascending;
    const auto compare = [this, &column, ascending](RowData a, RowData b) {
        const int order =
            column.comparator(FieldOf(a->bytes.get(), column), FieldOf(b->bytes.get(), column));
        return ascending ? order : -order;
    };
    // Rows usually arrive in the order shown (a device sends its lists in
    // address or id order): one pass over them is cheaper than a sort.
    const int count = m_list->RowCount();
    RowData previous = count > 0 ? m_list->RowDataAt(0) : nullptr;
    int row = 1;
    for (; row < count; ++row) {
        RowData next = m_list->RowDataAt(row);
        if (compare(previous, next) > 0) {
            break;
        }
        previous = next;
    }
    if (row < count) {
        m_list->SortRows(compare);
    }
}

void CListKind::DeleteAllItems() {
    if (m_list != nullptr) {
        m_list->DeleteAllRows();
    }
}

void CListKind::RebuildHeader() {
    std::erase_if(m_shown, [this](int32_t id) { return ColumnById(id) == nullptr; });
    if (m_list == nullptr) {
        return;
    }
    const int oldCount = m_list->ColumnCount();
    const std::vector<std::u16string_view> names = HeaderNames();
    const int columnCount = static_cast<int>(names.size());
    for (int i = 0; i < columnCount; ++i) {
        const bool extra = static_cast<size_t>(i) == m_shown.size();
        const int width = extra ? kExtraColumnWidth : ColumnById(m_shown[i])->width;
        if (i < oldCount) {
            m_list->SetColumn(i, names[i], width);
        } else {
            m_list->InsertColumn(i, names[i], width);
        }
    }
    for (int i = oldCount - 1; i >= columnCount; --i) {
        m_list->DeleteColumn(i);
    }
    FitLastColumn();
}

std::vector<std::u16string_view> CListKind::HeaderNames() const {
    std::vector<std::u16string_view> names;
    for (const int32_t id : m_shown) {
        if (const ColumnDesc* column = ColumnById(id)) {
            names.push_back(column->name);
        }
    }
    if (const std::u16string_view extra = ExtraColumnName(); !extra.empty()) {
        names.push_back(extra);
    }
    return names;
}

void CListKind::FitLastColumn() {
    if (m_list == nullptr) {
        return;
    }
    const int count = m_list->ColumnCount();
    if (count < 1) {
        return;
    }
    int sum = 0;
    for (int i = 0; i < count; ++i) {
        sum += m_list->ColumnWidth(i);
    }
    // In a window 240 wide with columns of 100, 60 and 50, the last one gets 240 - 160 = 80. A
    // result below 1 leaves its width as it is.
    const int fitted = m_list->WindowWidth() - (sum - m_list->ColumnWidth(count - 1));
    if (fitted >= 1) {
        m_list->SetColumnWidth(count - 1, fitted);
    }
}

void CListKind::ApplyDefaultSort() {
    if (m_sortPosition >= 0 || m_shown.empty()) {
        return;
    }
    const int32_t defaultId = DefaultSortColumn();
    if (defaultId == -1) {
        return;
    }
    const auto found = std::find(m_shown.begin(), m_shown.end(), defaultId);
    if (found != m_shown.end()) {
        OnColumnClick(static_cast<int>(found - m_shown.begin()));
    }
}

void CListKind::ResetColumns() {
    m_shown.clear();
    AddDefaultColumns(m_shown);
}

// Writes an id as four bytes, lowest first, so 258 becomes 2, 1, 0, 0.
void CListKind::SaveSettings(shell::ProfileStore& store) const {
    std::vector<uint8_t> bytes;
    bytes.reserve(m_shown.size() * 4);
    for (int32_t id : m_shown) {
        const auto value = static_cast<uint32_t>(id);
        for (int shift = 0; shift < 32; shift += 8) {
            bytes.push_back(static_cast<uint8_t>(value >> shift));
        }
    }
    store.WriteBinary(SectionFor(m_name), kColumnIndexKey, bytes.data(), bytes.size());
}

void CListKind::LoadSettings(shell::ProfileStore& store) {
    std::vector<uint8_t> bytes;
    if (!store.GetBinary(SectionFor(m_name), kColumnIndexKey, bytes)) {
        return;
    }
    // Ids are appended to what m_shown already holds, and up to three bytes left over at the end
    // are ignored. The top byte is made unsigned before its shift to keep it out of an int's sign
    // bit.
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        const uint32_t value = bytes[i] | bytes[i + 1] << 8 | bytes[i + 2] << 16 |
                               static_cast<uint32_t>(bytes[i + 3]) << 24;
        m_shown.push_back(static_cast<int32_t>(value));
    }
}

void CListKind::SetFilter(std::u16string_view text) {
    std::u16string folded = protocol::FoldDeviceName(text);
    if (folded == m_filter) {
        return;
    }
    m_filter = std::move(folded);
    ApplyFilter();
}

bool CListKind::MatchesFilter(const uint8_t* record) const {
    if (m_filter.empty()) {
        return true;
    }
    const FormatContext context = CurrentFormatContext();
    for (const int32_t id : m_shown) {
        const ColumnDesc* column = ColumnById(id);
        if (column == nullptr || column->formatter == nullptr) {
            continue;
        }
        m_filterCell.Clear();
        column->formatter(m_filterCell, FieldOf(record, *column), context);
        if (protocol::FoldDeviceName(m_filterCell.View()).find(m_filter) != std::u16string::npos) {
            return true;
        }
    }
    return false;
}

const uint8_t* CListKind::RecordOfRow(int row) const {
    if (m_list == nullptr) {
        return nullptr;
    }
    const RecordEntry* entry = m_list->RowDataAt(row);
    return entry ? entry->bytes.get() : nullptr;
}

// Without a selection, the single row of a one-row list counts as selected.
const uint8_t* CListKind::SelectedRecord() const {
    if (m_list == nullptr) {
        return nullptr;
    }
    const int selected = m_list->SelectedRow();
    if (selected >= 0) {
        return RecordOfRow(selected);
    }
    return m_list->RowCount() == 1 ? RecordOfRow(0) : nullptr;
}

} // namespace kinglet::lists
