/*
 * Forwards each action on a device's processes, threads, modules and windows to the request
 * function of the same name with a Dev prefix, and hands its bool back unchanged. The methods use
 * no member state and take no link, so which device is addressed is settled below this layer.
 * Identifiers, handles and message parameters are plain 32-bit numbers that pass through
 * unchecked, zero included.
 */
#include "kinglet/link/action_requests_adapter.h"

#include "kinglet/link/requests.h"

namespace kinglet::link {

bool CActionRequestsAdapter::TerminateProcess(uint32_t processId) {
    return DevTerminateProcess(processId);
}

bool CActionRequestsAdapter::CompactHeaps(uint32_t processId) {
    return DevCompactHeaps(processId);
}

bool CActionRequestsAdapter::LoadModule(uint32_t processId, std::u16string_view path) {
    return DevLoadModule(processId, path);
}

bool CActionRequestsAdapter::TerminateThread(uint32_t threadId) {
    return DevTerminateThread(threadId);
}

bool CActionRequestsAdapter::SuspendThread(uint32_t threadId) {
    return DevSuspendThread(threadId);
}

bool CActionRequestsAdapter::ResumeThread(uint32_t threadId) {
    return DevResumeThread(threadId);
}

bool CActionRequestsAdapter::SetThreadPriority(uint32_t threadId, uint32_t priority) {
    return DevSetThreadPriority(threadId, priority);
}

bool CActionRequestsAdapter::UnloadModule(uint32_t processId, uint32_t moduleHandle) {
    return DevUnloadModule(processId, moduleHandle);
}

bool CActionRequestsAdapter::BringWindowToTop(uint32_t window) {
    return DevBringWindowToTop(window);
}

bool CActionRequestsAdapter::PostMessage(uint32_t window, uint32_t message, uint32_t wParam,
                                         uint32_t lParam) {
    return DevPostMessage(window, message, wParam, lParam);
}

} // namespace kinglet::link
