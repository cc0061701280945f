// Group 3: the thread list, call stacks and the thread actions.
#include "agent_flavour.h"
#include "ceapi/process.h"
#include "ceapi/sync.h"
#include "command_handlers.h"
#include "helper_calls.h"
#include "list_reply.h"
#include "payload.h"
#include "stream_io.h"
#include "toolhelp_snapshot.h"

#include <cstring>
#include <memory>
#include <new>

namespace kinglet::agent {
namespace {

// Runs the action on the thread when the helper can open it; the handle is
// closed afterwards.
template <typename Action>
void WithThread(const AgentSession& session, uint32_t threadId, Action action) {
    // A thread that cannot be opened skips the action silently, so callers must set their fallback
    // result before calling.
    ceapi::Handle thread = HelperOpenThreadById(session, 0, 0, threadId);
    if (thread != 0) {
        action(thread);
        CloseHandle(thread);
    }
}

// The most frames a call stack request may ask for: far more than any stack
// holds, and small enough to allocate.
constexpr uint32_t kMaxCallFrames = 65536;

} // namespace

int HandleListThreads(AgentSession& session, uint32_t param, const uint8_t*) {
    ThreadRecord record;
    std::byte* bytes = record.bytes().data();
    ListReply reply(*session.stream, kThreadRecordSize);
    // Process id 0 takes no snapshot; the reply is still finished below, as an empty list.
    if (param != 0) {
        ToolhelpSnapshot snapshot(*session.toolhelp, ceapi::kSnapThread, param);
        ceapi::ThreadEntry entry{};
        snapshot.ForEachThread(entry, [&](const ceapi::ThreadEntry& thread) {
            // A thread snapshot covers the whole system whatever process id it is given, so
            // threads of other processes are filtered out here. Returning true moves on to the
            // next entry.
            if (thread.ownerProcessId != param) {
                return true;
            }
            // One record buffer serves every thread: the entry comes first and the details follow
            // at kThreadEntrySize.
            std::memcpy(bytes, &thread, sizeof thread);
            std::byte* details = bytes + protocol::kThreadEntrySize;
            // Reset for each thread, so that bytes the helper does not fill read as 0xFF and not
            // as the previous thread's details.
            std::memset(details, 0xFF, kThreadDetailsSize);
            HelperGetThreadDetails(session, thread.threadId, details);
            // A false result from Add ends the walk.
            return reply.Add(bytes);
        });
    }
    reply.Finish();
    return 1;
}

int HandleGetCallStack(AgentSession& session, uint32_t param, const uint8_t* payload) {
    // Without a payload the limit is 0, which leads to a reply with a count of 0.
    uint32_t maxFrames = payload != nullptr ? PayloadU32(payload, 0) : 0;
    if (maxFrames > kMaxCallFrames) {
        maxFrames = kMaxCallFrames;
    }
    std::unique_ptr<uint8_t[]> frames;
    uint32_t count = 0;
    // The action works on frames and count by reference. If the thread does not open, or the limit
    // is 0, count stays 0 and frames stays null.
    WithThread(session, param, [&](ceapi::Handle thread) {
        if (maxFrames == 0) {
            return;
        }
        // The product is computed as size_t, and a failed allocation gives null instead of
        // throwing, which leaves count at 0.
        frames.reset(new (std::nothrow) uint8_t[std::size_t{maxFrames} * protocol::kCallFrameSize]);
        if (frames) {
            count = HelperGetCallStack(session, thread, maxFrames, frames.get(),
                                       protocol::kCallStackExtendedFrames, 0);
            // The helper's count is limited to what the buffer holds, because the write below
            // takes its length from it. With a limit of 10, a returned 12 becomes 10.
            if (count > maxFrames) {
                count = maxFrames;
            }
        }
    });
    // The count goes first and the frames follow only if it was written and is not 0, so a null
    // buffer is never sent.
    if (WriteU32(*session.stream, count) && count != 0) {
        WriteBytes(*session.stream, frames.get(), count * protocol::kCallFrameSize);
    }
    return 1;
}

// The thread gets the exit code 0xFFFFFFFF. Like the other thread actions below, this sends no
// reply and returns 1 even when the thread could not be opened.
int HandleTerminateThread(AgentSession& session, uint32_t param, const uint8_t*) {
    WithThread(session, param, [](ceapi::Handle thread) { TerminateThread(thread, 0xFFFFFFFF); });
    return 1;
}

int HandleSuspendThread(AgentSession& session, uint32_t param, const uint8_t*) {
    WithThread(session, param, [](ceapi::Handle thread) { SuspendThread(thread); });
    return 1;
}

// Resuming takes back one suspension, so a thread suspended twice needs two of these requests
// before it runs.
int HandleResumeThread(AgentSession& session, uint32_t param, const uint8_t*) {
    WithThread(session, param, [](ceapi::Handle thread) { ResumeThread(thread); });
    return 1;
}

int HandleSetThreadPriority(AgentSession& session, uint32_t param, const uint8_t* payload) {
    // No payload means no priority was given; the thread is left alone and the session goes on.
    if (payload == nullptr) {
        return 1;
    }
    const int priority = static_cast<int>(PayloadU32(payload, 0));
    WithThread(session, param,
               [priority](ceapi::Handle thread) { CeSetThreadPriority(thread, priority); });
    return 1;
}

} // namespace kinglet::agent
