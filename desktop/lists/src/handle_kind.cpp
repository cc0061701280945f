/*
 * Lists the handles of the selected process, and drops the old rows and records when the selection
 * has moved to another process since the last rebuild.
 */
#include <kinglet/lists/column_catalogues.h>
#include <kinglet/lists/handle_kind.h>
#include <kinglet/lists/list_requests.h>

namespace kinglet::lists {

CHandleKind::CHandleKind(IKindEnvironment& environment)
    : CDeviceListKind(u"Handle", 2, kHandleRecordSize, environment) {}

CDeviceListKind::ListRequest CHandleKind::Request() const {
    return {kListHandles, Environment().SelectedProcessId()};
}

void CHandleKind::BeforeRefresh() {
    CDeviceListKind::BeforeRefresh();
    const uint32_t selected = Environment().SelectedProcessId();
    // Rows hand out pointers to entries of the store, so they go before the entries do. An empty
    // store leaves the remembered id unchanged.
    if (!Store().Empty() && selected != m_rebuiltForProcess) {
        DeleteAllItems();
        MutableStore().Clear();
        m_rebuiltForProcess = selected;
    }
}

const CColumnSet* CHandleKind::ColumnSetFor(uint16_t) const {
    return &HandleColumnSet();
}

} // namespace kinglet::lists
