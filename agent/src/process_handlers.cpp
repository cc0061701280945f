// Group 2: the process list, process creation and termination, heap compaction.
#include "ceapi/heap.h"
#include "ceapi/modules.h"
#include "ceapi/process.h"
#include "ceapi/sync.h"
#include "command_handlers.h"
#include "helper_calls.h"
#include "kinglet/protocol/process_record.h"
#include "list_reply.h"
#include "payload.h"
#include "stream_io.h"
#include "toolhelp_snapshot.h"

#include <cstring>
#include <string>

namespace kinglet::agent {
namespace {

// Looks the routine up by name at run time, so a system that lacks it yields null here and the
// caller can skip the work.
void* CoreLibraryExport(const char16_t* name) {
    ceapi::Handle core = GetModuleHandleW(u"coredll.dll");
    return core != 0 ? GetProcAddressW(core, name) : nullptr;
}

} // namespace

int HandleListProcesses(AgentSession& session, uint32_t, const uint8_t*) {
    ToolhelpSnapshot snapshot(*session.toolhelp, ceapi::kSnapProcess | ceapi::kSnapNoHeaps, 0);
    // One record is reused for the whole list: each pass overwrites the process entry at its front
    // and the details behind it before the record is added.
    protocol::ProcessRecord record;
    std::byte* bytes = record.bytes().data();
    ListReply reply(*session.stream, protocol::ProcessLayout::kSize);
    ceapi::ProcessEntry entry{};
    snapshot.ForEachProcess(entry, [&](const ceapi::ProcessEntry& process) {
        std::memcpy(bytes, &process, sizeof process);
        std::byte* details = bytes + protocol::kProcessDetailOffset;
        // The details are set to 0xFF first, so whatever the helper does not fill in reads as all
        // ones and not as the previous process's data.
        std::memset(details, 0xFF, protocol::kProcessDetailsSize);
        HelperGetProcessDetails(session, process.processId, details);
        return reply.Add(bytes);
    });
    reply.Finish();
    return 1;
}

int HandleCreateProcess(AgentSession& session, uint32_t param, const uint8_t* payload) {
    if (payload == nullptr) {
        return 1;
    }
    const uint8_t* next = nullptr;
    // The path and the arguments lie back to back, so `next`, the position behind the path's NUL,
    // is where the arguments start. A payload without arguments reads as an empty string there,
    // thanks to the zero padding.
    std::u16string path = PayloadString(payload, &next);
    if (path.empty()) {
        return 1;
    }
    std::u16string arguments = PayloadString(next);
    // The reply is 0 on success and the system's error code otherwise. A request without a path
    // returns earlier and gets no reply.
    uint32_t result = 0;
    if (CreateProcessW(path.c_str(), arguments.empty() ? nullptr : arguments.c_str(), param,
                       nullptr) == 0) {
        result = GetLastError();
    }
    WriteU32(*session.stream, result);
    return 1;
}

int HandleTerminateProcess(AgentSession&, uint32_t param, const uint8_t*) {
    if (param == GetCurrentProcessId()) {
        return 0; // ending the agent itself ends the session
    }
    ceapi::Handle process = OpenProcess(0, 0, param);
    if (process != 0) {
        // The process ends with exit code 0xFFFFFFFF. The handle is closed whether or not that
        // worked.
        TerminateProcess(process, 0xFFFFFFFF);
        CloseHandle(process);
    }
    return 1;
}

// With param 0 the system is asked to compact all heaps in one call. Otherwise param is a process
// id, and each heap in that process's list is compacted in turn.
int HandleCompactHeaps(AgentSession& session, uint32_t param, const uint8_t*) {
    if (param == 0) {
        auto compactAll =
            reinterpret_cast<ceapi::CompactAllHeapsRoutine>(CoreLibraryExport(u"CompactAllHeaps"));
        if (compactAll != nullptr) {
            compactAll();
        }
        return 1;
    }
    auto heapCompact =
        reinterpret_cast<ceapi::HeapCompactRoutine>(CoreLibraryExport(u"HeapCompact"));
    if (heapCompact == nullptr) {
        return 1;
    }
    ToolhelpSnapshot heaps(*session.toolhelp, ceapi::kSnapHeapList, param);
    ceapi::HeapList list{};
    heaps.ForEachHeapList(list, [&](const ceapi::HeapList& heap) {
        heapCompact(heap.heapId, 0);
        return true;
    });
    return 1;
}

} // namespace kinglet::agent
