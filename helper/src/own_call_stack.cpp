#include "own_call_stack.h"

#include "helper_state.h"
#include "kernel_access.h"
#include "kernel_offsets.h"
#include "own_stack_walk.h"
#include "process_actions.h"

#include <algorithm>
#include <ceapi/ceapi.h>

namespace kinglet::helper {
namespace {

constexpr uint32_t kKnownFlags = 0xF;
constexpr uint32_t kMaxSkip = 65536;
constexpr uint8_t kFullTrust = 2;
constexpr uint32_t kContextFlagsAll = 0x47;
constexpr uint32_t kOwnFrames = 2; // this library's own frames of a self walk

bool StackIsWalkable(uint32_t address) {
    return address < 0x80000000u || (address >> 25) == (0xC2000000u >> 25);
}

arm_unwind::ArmContext FromThreadContext(const ceapi::ThreadContext& saved) {
    arm_unwind::ArmContext context;
    std::copy(std::begin(saved.r), std::end(saved.r), context.r.begin());
    context.Sp() = saved.sp;
    context.Lr() = saved.lr;
    context.Pc() = saved.pc;
    context.psr = saved.psr;
    return context;
}

// Raises the caller above the thread for the life of the scope, so that the
// thread cannot run while its context and stack are read.
class PriorityAbove {
public:
    explicit PriorityAbove(ceapi::Handle thread) {
        const int own = CeGetThreadPriority(ceapi::kCurrentThread);
        const int theirs = CeGetThreadPriority(thread);
        if (own != ceapi::kThreadPriorityError && theirs != ceapi::kThreadPriorityError &&
            own >= theirs) {
            m_restore = own;
            CeSetThreadPriority(ceapi::kCurrentThread, std::max(theirs - 1, 0));
        }
    }
    ~PriorityAbove() {
        if (m_restore >= 0) {
            CeSetThreadPriority(ceapi::kCurrentThread, m_restore);
        }
    }
    PriorityAbove(const PriorityAbove&) = delete;
    PriorityAbove& operator=(const PriorityAbove&) = delete;

private:
    int m_restore = -1;
};

struct CallerCheck {
    uint32_t error = 0;
    uint32_t threadObject = 0;
    bool self = false;
};

CallerCheck CheckCall(uint32_t thread, uint32_t maxFrames, const void* frames, uint32_t flags,
                      uint32_t skip) {
    KernelScope scope;
    const uint32_t threadObject = ObjectOf(thread, layout::kTypeThread);
    const uint32_t caller = ObjectOf(ceapi::kCurrentThread, layout::kTypeThread);
    if (threadObject == 0 || caller == 0 || flags > kKnownFlags || skip > kMaxSkip ||
        maxFrames < 1 || frames == nullptr ||
        !StackIsWalkable(ReadU32(caller + layout::thread::kStackBase))) {
        return {ceapi::error::kInvalidParameter, 0, false};
    }
    const uint32_t callerProcess = ReadU32(layout::kCurrentProcess);
    if (ReadU8(callerProcess + layout::process::kTrust) != kFullTrust &&
        ReadU32(threadObject + layout::thread::kOwner) != callerProcess) {
        return {ceapi::error::kAccessDenied, 0, false};
    }
    return {0, threadObject, threadObject == caller};
}

// Runs the walk once more inside the thread's owner process.
uint32_t WalkInProcess(uintptr_t argument) {
    auto* request = reinterpret_cast<std::pair<StackWalkRequest, StackWalkResult>*>(argument);
    request->second = WalkStack(request->first);
    return 1;
}

StackWalkResult WalkInsideOwner(const StackWalkRequest& request) {
    uint32_t ownerId = 0;
    {
        KernelScope scope;
        ownerId = ReadU32(ReadU32(request.thread + layout::thread::kOwner) + layout::process::kId);
    }
    char16_t ownName[260] = {};
    GetModuleFileNameW(State().module, ownName, 260);
    const uint32_t module = LoadLibraryInProcess(ownName, ownerId);
    const ceapi::Handle process = OpenProcess(0, 0, ownerId);
    std::pair<StackWalkRequest, StackWalkResult> call{request, {}};
    call.second.error = ceapi::error::kNoAccess;
    if (module != 0 && process != 0) {
        const ceapi::CallBackInfo info{process, &WalkInProcess, reinterpret_cast<uintptr_t>(&call)};
        PerformCallBack(&info);
    }
    if (process != 0) {
        CloseHandle(process);
    }
    if (module != 0) {
        FreeLibraryInProcess(module, ownerId);
    }
    return call.second;
}

} // namespace

uint32_t OwnCallStack(uint32_t thread, uint32_t maxFrames, void* frames, uint32_t flags,
                      uint32_t framesToSkip) {
    const CallerCheck check = CheckCall(thread, maxFrames, frames, flags, framesToSkip);
    if (check.error != 0) {
        SetLastError(check.error);
        return 0;
    }
    StackWalkRequest request{check.threadObject, {}, maxFrames, frames, flags, framesToSkip};
    const bool self = check.self;
    ceapi::ThreadContext saved{};
    saved.contextFlags = kContextFlagsAll;
    StackWalkResult result;
    {
        std::optional<PriorityAbove> raised;
        if (!self) {
            raised.emplace(thread);
        }
        GetThreadContext(self ? ceapi::kCurrentThread : thread, &saved);
        request.start = FromThreadContext(saved);
        if (self) {
            request.start.Pc() = request.start.Lr() - 4;
            request.skip += kOwnFrames;
        }
        result = WalkStack(request);
        if (result.error == ceapi::error::kNoAccess) {
            result = WalkInsideOwner(request);
        }
    }
    if (result.framesTaken < result.skip) {
        SetLastError(ceapi::error::kInvalidParameter);
        return 0;
    }
    const uint32_t count = result.framesTaken - result.skip;
    if (result.error != 0 || (flags & ceapi::kStackReturnOnError)) {
        SetLastError(result.error);
    }
    return result.error != 0 && !(flags & ceapi::kStackReturnOnError) ? 0 : count;
}

} // namespace kinglet::helper
