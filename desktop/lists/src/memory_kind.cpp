/*
 * Maps the memory of the selected process, with a switch for global memory that changes the
 * request and clears the rows. The end of a reply is recognised from a record's own content.
 */
#include <kinglet/lists/column_catalogues.h>
#include <kinglet/lists/list_requests.h>
#include <kinglet/lists/memory_kind.h>
#include <kinglet/protocol/memory_records.h>

namespace kinglet::lists {

CMemoryKind::CMemoryKind(IKindEnvironment& environment)
    : CDeviceListKind(u"Memory", 6, kMemoryRecordSize, environment) {}

CDeviceListKind::ListRequest CMemoryKind::Request() const {
    const uint32_t processId = Environment().SelectedProcessId();
    // Bit 0 of the process id carries the global view, so id 0x42 is sent as 0x43.
    return {kMapMemory, Environment().ViewGlobalMemory() ? (processId | 1u) : processId};
}

bool CMemoryKind::IsEndOfList(const uint8_t* record) const {
    return protocol::MemoryView(record).IsEndOfList();
}

void CMemoryKind::BeforeRefresh() {
    CDeviceListKind::BeforeRefresh();
    const bool global = Environment().ViewGlobalMemory();
    // Rows of the other view must not stay. Saving the flag on each refresh makes this happen once
    // per switch.
    if (global != m_globalAtLastRefresh) {
        DeleteAllItems();
    }
    m_globalAtLastRefresh = global;
}

bool CMemoryKind::Highlights(const uint8_t* record) const {
    // A region's own row (sub-block rows have bit 0 of the base set) that is not free.
    const protocol::RegionSummaryView region(record + protocol::MemoryLayout::Region.offset);
    return (region.AllocationBase() & 1) == 0 && region.RegionType() != 0x10000;
}

const CColumnSet* CMemoryKind::ColumnSetFor(uint16_t) const {
    return &MemoryColumnSet();
}

} // namespace kinglet::lists
