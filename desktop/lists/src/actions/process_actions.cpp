/*
 * Handles the process list's menu, double click and keys. OnCommand, OnDoubleClick and OnKeyDown
 * lead to the same few methods, which check for themselves what they need, because the keys and
 * the double click don't pass through the menu's enabling. CompactHeap and Terminate refresh the
 * list after a request that succeeded.
 */
#include <kinglet/lists/actions/process_actions.h>
#include <kinglet/protocol/process_record.h>
#include <kinglet/protocol/text.h>

namespace kinglet::lists::actions {

std::string TerminateQuestion(std::u16string_view processName) {
    return "Are you sure you want to kill " + protocol::Utf16ToUtf8(processName) + "?";
}

CProcessActions::CProcessActions(CProcessKind& kind, const ActionPorts& ports)
    : CKindActions(kind, ports, kProcessPopup) {}

// Zero stands for no selection, and callers that test for zero also pass over a record whose id is
// 0.
uint32_t CProcessActions::SelectedProcessId() const {
    const uint8_t* record = Selected();
    return record ? protocol::ProcessView(record).ProcessId() : 0;
}

void CProcessActions::OnInitMenuPopup(IMenuPopup& menu, int) {
    const uint8_t* record = Selected();
    const bool hasZones = record && protocol::ProcessView(record).HasDebugZones() != 0;
    menu.EnableItem(kCmdViewHeapMap, Available(InspectionWindow::HeapMap));
    menu.EnableItem(kCmdCompactHeap, OsMajor() >= 5);
    menu.EnableItem(kCmdProcessDebugZones, hasZones && Available(InspectionWindow::DebugZones));
}

int CProcessActions::OnCommand(int id) {
    switch (id) {
    case kCmdViewHeapMap:
        OpenHeapMap();
        break;
    case kCmdCompactHeap:
        CompactHeap();
        break;
    case kCmdTerminateProcess:
        Terminate();
        break;
    case kCmdProcessDebugZones:
        OpenDebugZones();
        break;
    case kCmdLoadModule:
        LoadModule();
        break;
    default:
        break;
    }
    return 1;
}

void CProcessActions::OnDoubleClick(int row) {
    if (row >= 0) {
        OpenHeapMap();
    }
}

void CProcessActions::OnKeyDown(unsigned key) {
    if (key == kKeyReturn) {
        OpenHeapMap();
    } else if (key == kKeyDelete) {
        Terminate();
    }
}

void CProcessActions::OpenHeapMap() {
    const uint32_t processId = SelectedProcessId();
    if (processId != 0 && Available(InspectionWindow::HeapMap)) {
        m_ports.windows.OpenHeapMap(processId);
    }
}

void CProcessActions::CompactHeap() {
    const uint32_t processId = SelectedProcessId();
    if (processId != 0 && m_ports.requests.CompactHeaps(processId)) {
        m_kind.Refresh();
    }
}

void CProcessActions::Terminate() {
    const uint8_t* record = Selected();
    const uint32_t processId = SelectedProcessId();
    if (processId == 0) {
        return;
    }
    // The id and the name are taken before the question is shown, so the answer applies to the
    // process named in it even if the selection changes meanwhile.
    const std::u16string name = protocol::ProcessView(record).ExeFile().ToU16String();
    // The request is sent only after a yes, since && stops at the first false.
    if (m_ports.prompts.AskYesNo(TerminateQuestion(name)) &&
        m_ports.requests.TerminateProcess(processId)) {
        m_kind.Refresh();
    }
}

void CProcessActions::OpenDebugZones() {
    const uint32_t processId = SelectedProcessId();
    // A selected record is enough here; unlike for the heap map, an id of 0 does not stop the
    // window.
    if (Selected() != nullptr && Available(InspectionWindow::DebugZones)) {
        m_ports.windows.OpenDebugZones(kZonesOfProcess, processId);
    }
}

void CProcessActions::LoadModule() {
    if (Selected() == nullptr) {
        return;
    }
    const uint32_t processId = SelectedProcessId();
    const auto path = m_ports.prompts.LoadModulePath();
    // No path and an empty path both end without a request.
    if (path && !path->empty()) {
        m_ports.requests.LoadModule(processId, *path);
    }
}

} // namespace kinglet::lists::actions
