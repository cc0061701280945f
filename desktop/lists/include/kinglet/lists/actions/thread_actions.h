#pragma once

#include <kinglet/lists/actions/kind_actions.h>
#include <kinglet/lists/thread_kind.h>

namespace kinglet::lists::actions {

class CThreadActions : public CKindActions {
public:
    CThreadActions(CThreadKind& kind, const ActionPorts& ports);

    void OnInitMenuPopup(IMenuPopup& menu, int position) override;
    int OnCommand(int id) override;
    // A row: the call stack window.
    void OnDoubleClick(int row) override;
    // Enter: the call stack window.
    void OnKeyDown(unsigned key) override;

private:
    void OpenCallStack();
    void SetPriority(uint32_t threadId);
};

} // namespace kinglet::lists::actions
