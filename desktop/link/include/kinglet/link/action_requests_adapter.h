#pragma once

#include "kinglet/lists/actions/action_ports.h"

// The list actions' requests as the link's request operations on the active
// link, for the document and the terminal.
namespace kinglet::link {

class CActionRequestsAdapter final : public lists::actions::IActionRequests {
public:
    bool TerminateProcess(uint32_t processId) override;
    bool CompactHeaps(uint32_t processId) override;
    bool LoadModule(uint32_t processId, std::u16string_view path) override;
    bool TerminateThread(uint32_t threadId) override;
    bool SuspendThread(uint32_t threadId) override;
    bool ResumeThread(uint32_t threadId) override;
    bool SetThreadPriority(uint32_t threadId, uint32_t priority) override;
    bool UnloadModule(uint32_t processId, uint32_t moduleHandle) override;
    bool BringWindowToTop(uint32_t window) override;
    bool PostMessage(uint32_t window, uint32_t message, uint32_t wParam, uint32_t lParam) override;
};

} // namespace kinglet::link
