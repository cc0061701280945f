/*
 * Routes call-stack requests through one routine kept in the helper state, taking coredll's export
 * when it is found and the helper's own walk otherwise.
 */
#include "call_stack.h"

#include "helper_state.h"
#include "own_call_stack.h"

#include <ceapi/ceapi.h>

namespace kinglet::helper {

void ChooseCallStackService(HelperState& state) {
    const ceapi::Handle coredll = GetModuleHandleW(u"coredll.dll");
    state.callStack = coredll == 0 ? nullptr
                                   : reinterpret_cast<ceapi::GetThreadCallStackRoutine>(
                                         GetProcAddressW(coredll, u"GetThreadCallStack"));
    if (state.callStack == nullptr) {
        state.callStack = OwnCallStack;
    }
}

uint32_t GetCallStack(uint32_t thread, uint32_t maxFrames, void* frames, uint32_t flags,
                      uint32_t framesToSkip) {
    // The pointer can still be null when no choice has been made yet, so the own walk stands in.
    const auto service = State().callStack ? State().callStack : OwnCallStack;
    return service(thread, maxFrames, frames, flags, framesToSkip);
}

} // namespace kinglet::helper
