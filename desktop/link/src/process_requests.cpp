// Requests about processes, threads, modules and windows.
#include "kinglet/link/device_error_text.h"
#include "kinglet/link/requests.h"
#include "kinglet/protocol/command_catalogue.h"
#include "kinglet/protocol/text.h"
#include "link_io.h"

#include <algorithm>

namespace kinglet::link {

using namespace detail;
using namespace protocol;

// The process id travels in the header's parameter, with no payload behind it.
bool DevTerminateProcess(uint32_t processId) {
    return Notify(CMD_TERMINATE_PROCESS, processId);
}

bool DevCompactHeaps(uint32_t processId) {
    return Notify(CMD_COMPACT_HEAPS, processId);
}

std::optional<uint32_t> DevCreateProcessError(std::u16string_view path,
                                              std::optional<std::u16string_view> arguments,
                                              uint32_t creationFlags) {
    CDeviceLink* link = ConnectedLink();
    if (!link)
        return std::nullopt;
    Payload payload;
    payload.Text(path).Text(arguments.value_or(std::u16string_view()));
    std::byte reply[4];
    if (!TransactRequest(link, CMD_CREATE_PROCESS, reply, sizeof reply, creationFlags,
                         payload.data(), payload.size()))
        return std::nullopt;
    return protocol::LoadLE<uint32_t>(reply);
}

bool DevCreateProcess(std::u16string_view path, std::optional<std::u16string_view> arguments,
                      uint32_t creationFlags) {
    const auto error = DevCreateProcessError(path, arguments, creationFlags);
    if (!error)
        return false;
    if (CDeviceLink* link = ConnectedLink(); link && *error != 0)
        link->ShowMessage(DeviceErrorText(*error, protocol::Utf16ToUtf8(path)),
                          MessageIcon::Information);
    return true;
}

// Returns the number of frames stored, with 0 for every failure as well as for an empty stack. The
// request carries maxFrames unchanged even if the span is smaller: with 50 asked for and room for
// 20, the reply's limit is 20. The division rounds down, so a partial slot at the end does not
// count.
uint32_t DevGetCallStack(uint32_t threadId, uint32_t maxFrames, std::span<std::byte> frames) {
    CDeviceLink* link = ConnectedLink();
    if (!link)
        return 0;
    Payload payload;
    payload.U32(maxFrames);
    if (!SendRequest(link, CMD_GET_CALL_STACK, threadId, payload.data(), payload.size()))
        return 0;
    // More frames than asked for, or than the buffer holds, would overrun it.
    const auto count =
        ReadCount(link, std::min<uint64_t>(maxFrames, frames.size() / kCallFrameSize));
    if (!count || *count == 0)
        return 0;
    if (!ReadExact(link, frames.data(), *count * static_cast<uint32_t>(kCallFrameSize)))
        return 0;
    return *count;
}

bool DevTerminateThread(uint32_t threadId) {
    return Notify(CMD_TERMINATE_THREAD, threadId);
}

bool DevSuspendThread(uint32_t threadId) {
    return Notify(CMD_SUSPEND_THREAD, threadId);
}

bool DevResumeThread(uint32_t threadId) {
    return Notify(CMD_RESUME_THREAD, threadId);
}

// The new priority is the whole payload, one 32-bit value.
bool DevSetThreadPriority(uint32_t threadId, uint32_t priority) {
    return Notify(CMD_SET_THREAD_PRIORITY, threadId, Payload().U32(priority));
}

// The process id opens the payload here and the header's parameter is 0. The name fills a field of
// fixed width, so the payload has the same length for every name.
bool DevLoadModule(uint32_t processId, std::u16string_view libraryName) {
    return Notify(CMD_LOAD_MODULE, 0,
                  Payload().U32(processId).TextField(libraryName, kLoadModuleNameUnits));
}

// The process id comes before the handle in the payload, and the parameter is again 0.
bool DevUnloadModule(uint32_t processId, uint32_t moduleHandle) {
    return Notify(CMD_UNLOAD_MODULE, 0, Payload().U32(processId).U32(moduleHandle));
}

bool DevBringWindowToTop(uint32_t window) {
    return Notify(CMD_BRING_WINDOW_TO_TOP, window);
}

// The window goes in the parameter; the payload order is message, wParam, lParam.
bool DevPostMessage(uint32_t window, uint32_t message, uint32_t wParam, uint32_t lParam) {
    return Notify(CMD_POST_MESSAGE, window, Payload().U32(message).U32(wParam).U32(lParam));
}

// The reply carries no count, so the size of the span decides how many bytes are awaited. It has
// to match what the device sends.
bool DevGetModuleName(uint32_t address, std::span<std::byte> name) {
    CDeviceLink* link = ConnectedLink();
    return link && TransactRequest(link, CMD_GET_MODULE_NAME, name.data(),
                                   static_cast<uint32_t>(name.size()), address, nullptr, 0);
}

// Works like DevGetModuleName, but the span's type fixes the length.
bool DevGetModuleInfo(uint32_t address, std::span<std::byte, kModuleInfoSize> record) {
    CDeviceLink* link = ConnectedLink();
    return link && TransactRequest(link, CMD_GET_MODULE_INFO, record.data(), kModuleInfoSize,
                                   address, nullptr, 0);
}

} // namespace kinglet::link
