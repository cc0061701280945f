/*
 * Carries out the list actions by handing each one to a matching device request of the link
 * library. Every method passes its arguments on unchanged and returns the request's own result,
 * and no state is kept between calls.
 */
#include <kinglet/link/requests.h>
#include <kinglet/lists/actions/link_action_requests.h>

namespace kinglet::lists::actions {

bool LinkActionRequests::TerminateProcess(uint32_t processId) {
    return link::DevTerminateProcess(processId);
}

bool LinkActionRequests::CompactHeaps(uint32_t processId) {
    return link::DevCompactHeaps(processId);
}

// The path is a view and is not copied here, so the caller's text must stay alive until the call
// returns.
bool LinkActionRequests::LoadModule(uint32_t processId, std::u16string_view path) {
    return link::DevLoadModule(processId, path);
}

bool LinkActionRequests::TerminateThread(uint32_t threadId) {
    return link::DevTerminateThread(threadId);
}

bool LinkActionRequests::SuspendThread(uint32_t threadId) {
    return link::DevSuspendThread(threadId);
}

bool LinkActionRequests::ResumeThread(uint32_t threadId) {
    return link::DevResumeThread(threadId);
}

// The priority goes on in the caller's numbering, with no conversion or range check at this level.
bool LinkActionRequests::SetThreadPriority(uint32_t threadId, uint32_t priority) {
    return link::DevSetThreadPriority(threadId, priority);
}

bool LinkActionRequests::UnloadModule(uint32_t processId, uint32_t moduleHandle) {
    return link::DevUnloadModule(processId, moduleHandle);
}

bool LinkActionRequests::BringWindowToTop(uint32_t window) {
    return link::DevBringWindowToTop(window);
}

bool LinkActionRequests::PostMessage(uint32_t window, uint32_t message, uint32_t wParam,
                                     uint32_t lParam) {
    return link::DevPostMessage(window, message, wParam, lParam);
}

} // namespace kinglet::lists::actions
