#pragma once

#include <kinglet/lists/actions/kind_actions.h>
#include <kinglet/lists/window_kind.h>

namespace kinglet::lists::actions {

// The message that asks a window to close.
inline constexpr uint32_t kCloseMessage = 16;

bool CloseWindow(IActionRequests& requests, uint32_t window);

class CWindowActions : public CKindActions {
public:
    CWindowActions(CWindowKind& kind, const ActionPorts& ports);

    // "Enable Window" has no request behind it and stays disabled.
    void OnInitMenuPopup(IMenuPopup& menu, int position) override;
    int OnCommand(int id) override;
    // Anywhere in the list: expands or collapses the selected window's children.
    void OnDoubleClick(int row) override;

private:
    CWindowKind& m_windows;
};

} // namespace kinglet::lists::actions
