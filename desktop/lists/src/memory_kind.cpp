#include <kinglet/lists/memory_kind.h>

#include <kinglet/lists/column_catalogues.h>
#include <kinglet/lists/list_requests.h>
#include <kinglet/lists/record_bytes.h>

namespace kinglet::lists {

CMemoryKind::CMemoryKind(IKindEnvironment& environment)
    : CDeviceListKind(u"Memory", 6, kMemoryRecordSize, environment) {}

CDeviceListKind::ListRequest CMemoryKind::Request() const {
    const uint32_t processId = Environment().SelectedProcessId();
    return {kMapMemory, Environment().ViewGlobalMemory() ? (processId | 1u) : processId};
}

bool CMemoryKind::IsEndOfList(const uint8_t* record) const {
    return RecordU32(record, 0) == kMemoryMapEnd;
}

void CMemoryKind::BeforeRefresh() {
    CDeviceListKind::BeforeRefresh();
    const bool global = Environment().ViewGlobalMemory();
    if (global != m_globalAtLastRefresh) {
        DeleteAllItems();
    }
    m_globalAtLastRefresh = global;
}

bool CMemoryKind::Highlights(const uint8_t* record) const {
    return (RecordU32(record, 0) & 1) == 0 && RecordU32(record, 12) != 0x10000;
}

const CColumnSet* CMemoryKind::ColumnSetFor(uint16_t) const { return &MemoryColumnSet(); }

} // namespace kinglet::lists
