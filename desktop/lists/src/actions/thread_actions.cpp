/*
 * Acts on the selected thread: a call stack window, requests to terminate, suspend or resume it,
 * and a new priority typed by the user. OnCommand reads the thread id once and hands it on, while
 * the call stack path, shared with the double click and Return, fetches the record itself.
 */
#include <kinglet/lists/actions/thread_actions.h>
#include <kinglet/lists/actions/thread_priority_input.h>
#include <kinglet/protocol/thread_record.h>

namespace kinglet::lists::actions {

CThreadActions::CThreadActions(CThreadKind& kind, const ActionPorts& ports)
    : CKindActions(kind, ports, kThreadPopup) {}

void CThreadActions::OnInitMenuPopup(IMenuPopup& menu, int) {
    menu.EnableItem(kCmdViewCallStack, Available(InspectionWindow::CallStack));
}

int CThreadActions::OnCommand(int id) {
    const uint8_t* record = Selected();
    if (record == nullptr) {
        return 1;
    }
    const uint32_t threadId = protocol::ThreadCommonView(record).ThreadId();
    switch (id) {
    case kCmdViewCallStack:
        OpenCallStack();
        break;
    case kCmdTerminateThread:
        // Goes out at once, without a question first.
        m_ports.requests.TerminateThread(threadId);
        break;
    case kCmdSuspendThread:
        m_ports.requests.SuspendThread(threadId);
        break;
    case kCmdResumeThread:
        m_ports.requests.ResumeThread(threadId);
        break;
    case kCmdSetPriority:
        SetPriority(threadId);
        break;
    default:
        break;
    }
    return 1;
}

void CThreadActions::OnDoubleClick(int row) {
    if (row >= 0) {
        OpenCallStack();
    }
}

void CThreadActions::OnKeyDown(unsigned key) {
    if (key == kKeyReturn) {
        OpenCallStack();
    }
}

void CThreadActions::OpenCallStack() {
    const auto record = SelectedBytes();
    // The window takes the whole record rather than the id, so there must be bytes to pass.
    if (!record.empty() && Available(InspectionWindow::CallStack)) {
        m_ports.windows.OpenCallStack(record);
    }
}

void CThreadActions::SetPriority(uint32_t threadId) {
    const auto text = m_ports.prompts.InputText(std::string(kPriorityDialogTitle),
                                                std::string(kPriorityDialogLabel));
    if (!text || text->empty()) {
        return;
    }
    // Input that doesn't parse to a value from 1 to 255 is dropped without a message or a request.
    if (const auto priority = ParseThreadPriority(*text)) {
        m_ports.requests.SetThreadPriority(threadId, *priority);
    }
}

} // namespace kinglet::lists::actions
