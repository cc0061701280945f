// A thread's call stack: the platform's call-stack service where the core
// library has one (OS 5), else the helper's own walk.
#pragma once

#include <cstdint>

namespace kinglet::helper {

struct HelperState;

// Picks "GetThreadCallStack" of the loaded "coredll.dll", else the own walk.
void ChooseCallStackService(HelperState& state);

uint32_t GetCallStack(uint32_t thread, uint32_t maxFrames, void* frames, uint32_t flags,
                      uint32_t framesToSkip);

} // namespace kinglet::helper
