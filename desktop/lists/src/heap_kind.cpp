/*
 * Lists the heap blocks of the selected process, and empties list and store when the stored blocks
 * belong to another one.
 */
#include <kinglet/lists/column_catalogues.h>
#include <kinglet/lists/heap_kind.h>
#include <kinglet/lists/list_requests.h>
#include <kinglet/protocol/heap_record.h>

namespace kinglet::lists {

CHeapKind::CHeapKind(IKindEnvironment& environment)
    : CDeviceListKind(u"Heap", 4, kHeapBlockRecordSize, environment) {}

CDeviceListKind::ListRequest CHeapKind::Request() const {
    return {kListHeapBlocks, Environment().SelectedProcessId()};
}

void CHeapKind::BeforeRefresh() {
    CDeviceListKind::BeforeRefresh();
    // One record speaks for the whole store, because a request names one process. An empty store
    // gives null and nothing is cleared.
    const uint8_t* lowest = Store().LowestKeyRecord();
    if (lowest != nullptr &&
        protocol::HeapBlockView(lowest).ProcessId() != Environment().SelectedProcessId()) {
        DeleteAllItems();
        MutableStore().Clear();
    }
}

const CColumnSet* CHeapKind::ColumnSetFor(uint16_t) const {
    return &HeapColumnSet();
}

} // namespace kinglet::lists
