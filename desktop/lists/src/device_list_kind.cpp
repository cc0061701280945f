#include <algorithm>
#include <cstring>
#include <kinglet/lists/device_list_kind.h>
#include <unordered_set>

namespace kinglet::lists {
namespace {

// Rows that are new since the compared state.
constexpr RowColour kNewSinceComparison{200, 240, 200};

uint32_t ReadU32(const uint8_t* p) {
    // Little-endian whatever the host: bytes 78 56 34 12 give 0x12345678. The top byte is widened
    // to unsigned first, as shifting it as an int could reach the sign bit.
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

} // namespace

CDeviceListKind::CDeviceListKind(std::u16string name, int32_t kindNumber, size_t storeRecordSize,
                                 IKindEnvironment& environment)
    : CListKind(std::move(name)), m_kindNumber(kindNumber), m_environment(environment),
      m_store(storeRecordSize) {}

IListLink* CDeviceListKind::ConnectedLink() const {
    IListLink* link = m_environment.ListLink();
    return link != nullptr && link->IsConnected() ? link : nullptr;
}

void CDeviceListKind::ChooseColumnSet() {
    const IListLink* link = ConnectedLink();
    const uint16_t architecture = link ? link->CpuArchitecture() : kArchitectureArm;
    if (m_columnSet == nullptr) {
        if (const CColumnSet* set = ColumnSetFor(architecture)) {
            m_columnSet = set;
            SetPrimaryColumns(set->GetColumns());
        }
    }
    // Column ids belong to one set, so a change of architecture also resets the shown columns. If
    // the new architecture has no set, m_columnSet becomes null and Fetch returns early.
    if (m_architecture == kArchitectureNone || m_architecture != architecture) {
        m_columnSet = ColumnSetFor(architecture);
        if (m_columnSet != nullptr) {
            SetPrimaryColumns(m_columnSet->GetColumns());
            ResetColumns();
        }
    }
    if (Shown().empty()) {
        ResetColumns();
    }
    // Stored last because the test above needs the previous value.
    m_architecture = architecture;
}

void CDeviceListKind::Attach(IListControl* list) {
    if (NeedsProcess()) {
        m_shownProcessId = 0xFFFFFFFFu;
    }
    ChooseColumnSet();
    m_rowsLeft = -1; // a new list has none of the store's rows
    CListKind::Attach(list);
}

void CDeviceListKind::AddDefaultColumns(std::vector<int32_t>& shown) const {
    if (m_columnSet != nullptr) {
        m_columnSet->AddDefaultColumns(shown);
    }
}

int32_t CDeviceListKind::DefaultSortColumn() const {
    return m_columnSet ? m_columnSet->GetDefaultSortColumn() : -1;
}

FormatContext CDeviceListKind::CurrentFormatContext() const {
    FormatContext context;
    if (const IListLink* link = ConnectedLink()) {
        context.osMajor = link->OsMajor();
        context.cpuArchitecture = link->CpuArchitecture();
    }
    return context;
}

uint32_t CDeviceListKind::GetRecordKey(const uint8_t* record) const {
    return ReadU32(record + KeyOffset());
}

// The list ends at a record whose first 32 bits are zero, wherever the key itself lies.
bool CDeviceListKind::IsEndOfList(const uint8_t* record) const {
    return ReadU32(record) == 0;
}

void CDeviceListKind::SetComparison(const IRowComparison* comparison) {
    m_comparison = comparison;
    RebuildHeader();
    if (m_list != nullptr) {
        m_list->RepaintAll();
    }
}

uint32_t CDeviceListKind::ProcessOf(const uint8_t* record) const {
    return NeedsProcess() ? m_environment.SelectedProcessId() : GetRecordKey(record);
}

std::u16string_view CDeviceListKind::ExtraColumnName() const {
    return m_comparison ? m_comparison->DeltaColumnName(m_kindNumber) : std::u16string_view();
}

std::u16string CDeviceListKind::ExtraCellText(const uint8_t* record) const {
    return m_comparison
               ? m_comparison->DeltaText(m_kindNumber, ProcessOf(record), GetRecordKey(record))
               : std::u16string();
}

std::optional<RowColour> CDeviceListKind::RowHighlight(int row) const {
    const uint8_t* record = RecordOfRow(row);
    if (record != nullptr && m_comparison != nullptr &&
        m_comparison->IsNew(m_kindNumber, ProcessOf(record), GetRecordKey(record))) {
        return kNewSinceComparison;
    }
    if (record != nullptr && Highlights(record)) {
        return HighlightColour();
    }
    return std::nullopt;
}

void CDeviceListKind::BeforeRefresh() {
    if (!NeedsProcess()) {
        return;
    }
    const uint32_t selected = m_environment.SelectedProcessId();
    if (selected != m_shownProcessId) {
        DeleteAllItems();
        m_shownProcessId = selected;
    }
}

void CDeviceListKind::Refresh() {
    BeforeRefresh();
    m_store.BeginRefresh();
    Fetch();
    if (!m_store.Changed() && m_store.AllFetched() && Filter().empty() && RowsAsLeft()) {
        // Every record came again as it was and the rows are as the last
        // refresh left them: without a filter no record gains or loses a row.
        m_changedRows.clear();
        return;
    }
    RowPass();
    EraseVanished();
    const bool inserted = InsertPass();
    // Rows keep their order unless one was added or a change moved a sort
    // key; then every row is repainted, else only the changed ones.
    if (m_list == nullptr) {
        return;
    }
    m_rowsLeft = m_list->RowCount();
    if (inserted || m_sortKeyChanged) {
        if (m_store.Changed()) {
            m_list->RepaintAll();
        }
        SortRows();
    } else {
        for (int row : m_changedRows) {
            m_list->RepaintRow(row);
        }
    }
}

bool CDeviceListKind::RowsAsLeft() const {
    return m_list == nullptr || m_list->RowCount() == m_rowsLeft;
}

void CDeviceListKind::Fetch() {
    m_store.SetChanged(false);
    m_sortKeyChanged = false;
    ReadList([this](const uint8_t*) {
        MergeReceived();
        return true;
    });
}

IListLink* CDeviceListKind::SendRequest() {
    IListLink* link = ConnectedLink();
    if (link == nullptr || (NeedsProcess() && m_environment.SelectedProcessId() == 0) ||
        m_columnSet == nullptr) {
        return nullptr;
    }
    const ListRequest request = Request();
    if (!link->SendListRequest(request.command, request.param)) {
        return nullptr;
    }
    // Room for a whole stored record, so that formatters and comparators
    // read a received one as they read a stored one.
    m_received.assign(std::max(WireRecordSize(), RecordSize()), 0);
    return link;
}

void CDeviceListKind::MergeReceived() {
    const size_t size = WireRecordSize();
    bool created = false;
    RecordEntry& entry = m_store.Fetched(GetRecordKey(m_received.data()), &created);
    uint8_t* stored = entry.bytes.get();
    if (!created) {
        AdjustRecord(stored, m_received.data());
    }
    // A new entry differs from any record with a key; a kept one is
    // compared, and copied only when the bytes differ.
    if (created || std::memcmp(stored, m_received.data(), size) != 0) {
        m_store.MarkChanged(entry);
        m_sortKeyChanged = m_sortKeyChanged || created || SortKeyDiffers(stored);
        std::memcpy(stored, m_received.data(), size);
    }
}

bool CDeviceListKind::Lists(const uint8_t* record) const {
    return GetRecordKey(record) != 0 && ShowsRecord(record) && MatchesFilter(record);
}

bool CDeviceListKind::SortKeyDiffers(const uint8_t* stored) const {
    const ColumnDesc* column = SortColumn();
    return column != nullptr && column->comparator != nullptr &&
           column->comparator(FieldOf(stored, *column), FieldOf(m_received.data(), *column)) != 0;
}

// A row whose record the fetch did not deliver shows a vanished object, and
// one the filter no longer matches goes too; the rows of changed records are
// noted (deleting rows further on moves none of them).
void CDeviceListKind::RowPass() {
    m_changedRows.clear();
    if (m_list == nullptr) {
        return;
    }
    for (int row = 0; row < m_list->RowCount();) {
        RecordEntry& entry = *m_list->RowDataAt(row);
        if (!m_store.WasFetched(entry) || !MatchesFilter(entry.bytes.get())) {
            m_list->DeleteRow(row);
        } else {
            m_store.MarkShown(entry);
            if (m_store.WasChanged(entry)) {
                m_changedRows.push_back(row);
            }
            ++row;
        }
    }
}

bool CDeviceListKind::InsertPass() {
    if (m_list == nullptr || m_store.AllShown()) {
        return false;
    }
    bool inserted = false;
    m_store.ForEach([&](uint32_t, RecordEntry& entry) {
        if (!m_store.IsShown(entry) && Lists(entry.bytes.get())) {
            m_store.MarkShown(entry);
            m_list->InsertRow(m_list->RowCount(), &entry);
            inserted = true;
        }
    });
    return inserted;
}

// The rows the filter no longer matches go, the stored records it matches now
// come back, without a fetch.
void CDeviceListKind::ApplyFilter() {
    if (m_list == nullptr) {
        return;
    }
    std::unordered_set<const RecordEntry*> listed;
    for (int row = 0; row < m_list->RowCount();) {
        const RecordEntry* entry = m_list->RowDataAt(row);
        if (!MatchesFilter(entry->bytes.get())) {
            m_list->DeleteRow(row);
        } else {
            listed.insert(entry);
            ++row;
        }
    }
    bool inserted = false;
    m_store.ForEach([&](uint32_t, RecordEntry& entry) {
        if (!listed.contains(&entry) && Lists(entry.bytes.get())) {
            m_list->InsertRow(m_list->RowCount(), &entry);
            inserted = true;
        }
    });
    if (inserted) {
        SortRows();
    }
}

} // namespace kinglet::lists
