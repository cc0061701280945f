/*
 * Brings the selected window to the top, closes it, or on a double click toggles its children in
 * the list. Both commands go out as requests.
 */
#include <kinglet/lists/actions/window_actions.h>
#include <kinglet/protocol/window_record.h>

namespace kinglet::lists::actions {

// Closing posts a message, so the result tells only whether the post succeeded, not whether the
// window closed.
bool CloseWindow(IActionRequests& requests, uint32_t window) {
    return requests.PostMessage(window, kCloseMessage, 0, 0);
}

// The kind is also kept under its own type, for the call to ToggleChildrenOfSelected.
CWindowActions::CWindowActions(CWindowKind& kind, const ActionPorts& ports)
    : CKindActions(kind, ports, kWindowPopup), m_windows(kind) {}

void CWindowActions::OnInitMenuPopup(IMenuPopup& menu, int) {
    menu.EnableItem(kCmdEnableWindow, false);
}

int CWindowActions::OnCommand(int id) {
    const uint8_t* record = Selected();
    if (record == nullptr) {
        return 1;
    }
    const uint32_t window = protocol::WindowView(record).WindowHandle();
    if (id == kCmdBringWindowToTop) {
        m_ports.requests.BringWindowToTop(window);
    } else if (id == kCmdCloseWindow) {
        CloseWindow(m_ports.requests, window);
    }
    return 1;
}

void CWindowActions::OnDoubleClick(int) {
    m_windows.ToggleChildrenOfSelected();
}

} // namespace kinglet::lists::actions
