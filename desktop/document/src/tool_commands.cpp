// The document's device tool commands: each reads what its dialog shows
// through the tool's model and hands it to the window's dialog.
#include "kinglet/document/kinglet_doc.h"
#include "kinglet/protocol/memory_records.h"
#include "kinglet/tools/board_variable_rows.h"
#include "kinglet/tools/physical_page_rows.h"
#include "kinglet/tools/system_info_request.h"
#include "suspended_refresh.h"

namespace kinglet::shell {

namespace {

// The inspection windows open only for memory that is neither free nor reserved.
bool IsInspectable(uint32_t type) {
    return type != protocol::kMemFree && type != protocol::kMemReserved;
}

} // namespace

// The commands below test this first, so they may use m_tools without another null check, and
// without a link they send nothing.
bool CKingletDoc::ToolsReady() {
    return m_tools != nullptr && m_link->IsConnected();
}

void CKingletDoc::OnSystemInformation() {
    if (ToolsReady()) {
        m_tools->ShowSystemInformation(tools::ReadSystemInformation().rows);
    }
}

void CKingletDoc::OnSimulateInput() {
    if (!ToolsReady()) {
        return;
    }
    // Placed after the readiness test, so a refused command leaves the refresh flag untouched.
    SuspendedRefresh suspended(*this);
    tools::InputSimulator simulator = tools::DeviceInputSimulator();
    m_tools->SimulateInput(simulator);
}

void CKingletDoc::OnShowBoardVariables() {
    if (ToolsReady()) {
        m_tools->ShowBoardVariables(tools::ReadBoardVariableRows());
    }
}

void CKingletDoc::OnSetBoardVariables() {
    if (!ToolsReady()) {
        return;
    }
    // When the variables cannot be read, the dialog still opens, showing a default edit.
    const tools::BoardVariableEdit shown =
        tools::ReadBoardVariableEdit().value_or(tools::BoardVariableEdit{});
    // Cancel gives no edit, so nothing is written to the device.
    if (const auto edit = m_tools->EditBoardVariables(shown)) {
        tools::WriteBoardVariableEdit(*edit);
    }
}

void CKingletDoc::OpenPhysicalPages(uint32_t regionBase, uint32_t regionSize, uint32_t regionType) {
    // The type is tested before any request, so a free or reserved region costs no traffic.
    if (ToolsReady() && IsInspectable(regionType)) {
        // A base of 0x10001 is asked for as 0x10000; the size is passed on unchanged.
        const uint32_t start = regionBase & ~1u;
        m_tools->ShowPhysicalPages(tools::ReadPhysicalPageRows(start, regionSize));
    }
}

void CKingletDoc::OpenMemoryEditor(uint32_t processId, uint32_t regionBase, uint32_t regionSize,
                                   uint32_t regionType) {
    if (ToolsReady() && IsInspectable(regionType)) {
        m_tools->EditMemory(tools::ReadMemoryRegion(processId, regionBase, regionSize));
    }
}

} // namespace kinglet::shell
