#include <kinglet/lists/device_list_kind.h>

#include <cstring>

namespace kinglet::lists {
namespace {

uint32_t ReadU32(const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

} // namespace

CDeviceListKind::CDeviceListKind(std::u16string name, int32_t kindNumber,
                                 size_t storeRecordSize, IKindEnvironment& environment)
    : CListKind(std::move(name)),
      m_kindNumber(kindNumber),
      m_environment(environment),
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
    m_architecture = architecture;
}

void CDeviceListKind::Attach(IListControl* list) {
    if (NeedsProcess()) {
        m_shownProcessId = 0xFFFFFFFFu;
    }
    ChooseColumnSet();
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

bool CDeviceListKind::IsEndOfList(const uint8_t* record) const { return ReadU32(record) == 0; }

std::optional<RowColour> CDeviceListKind::RowHighlight(int row) const {
    const uint8_t* record = RecordOfRow(row);
    if (record != nullptr && Highlights(record)) {
        return HighlightColour();
    }
    return std::nullopt;
}

void CDeviceListKind::DeleteAllItems() { CListKind::DeleteAllItems(); }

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
    std::unordered_set<uint32_t> vanished;
    vanished.reserve(m_store.Count());
    m_store.ForEach([&](uint32_t key, const uint8_t*) { vanished.insert(key); });

    Fetch(vanished);
    std::unordered_set<uint32_t> displayed;
    displayed.reserve(m_store.Count());
    RowPass(vanished, displayed);
    EraseVanished(vanished);
    InsertPass(displayed);
    SortRows();
}

void CDeviceListKind::Fetch(std::unordered_set<uint32_t>& vanished) {
    m_store.SetChanged(false);
    IListLink* link = ConnectedLink();
    if (link == nullptr || (NeedsProcess() && m_environment.SelectedProcessId() == 0) ||
        m_columnSet == nullptr) {
        return;
    }
    const ListRequest request = Request();
    if (!link->SendListRequest(request.command, request.param)) {
        return;
    }
    const size_t size = WireRecordSize();
    m_received.assign(size, 0);
    while (link->ReadReply(m_received)) {
        if (IsEndOfList(m_received.data())) {
            break;
        }
        const uint32_t key = GetRecordKey(m_received.data());
        bool created = false;
        uint8_t* entry = m_store.Entry(key, &created);
        vanished.erase(key);
        if (!created) {
            AdjustRecord(entry, m_received.data());
        }
        if (!m_store.Changed() && std::memcmp(entry, m_received.data(), size) != 0) {
            m_store.SetChanged(true);
        }
        std::memcpy(entry, m_received.data(), size);
    }
}

void CDeviceListKind::RowPass(const std::unordered_set<uint32_t>& vanished,
                              std::unordered_set<uint32_t>& displayed) {
    if (m_list == nullptr) {
        return;
    }
    for (int row = 0; row < m_list->RowCount();) {
        const uint32_t key = GetRecordKey(m_list->RowDataAt(row));
        if (vanished.contains(key)) {
            m_list->DeleteRow(row);
        } else {
            displayed.insert(key);
            ++row;
        }
    }
}

void CDeviceListKind::EraseVanished(const std::unordered_set<uint32_t>& vanished) {
    for (uint32_t key : vanished) {
        m_store.Erase(key);
    }
}

void CDeviceListKind::InsertPass(std::unordered_set<uint32_t>& displayed) {
    if (m_list == nullptr) {
        return;
    }
    m_store.ForEach([&](uint32_t key, const uint8_t* record) {
        if (key != 0 && !displayed.contains(key) && ShowsRecord(record)) {
            displayed.insert(key);
            m_list->InsertRow(m_list->RowCount(), record);
        }
    });
    if (m_store.Changed()) {
        m_list->RepaintAll();
    }
}

} // namespace kinglet::lists
