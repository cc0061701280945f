// GetCallStack of devices whose core library has no call-stack service:
// validation, access, the starting context and the walk, retried inside the
// thread's own process when its memory is not readable from the caller.
#pragma once

#include <cstdint>

namespace kinglet::helper {

uint32_t OwnCallStack(uint32_t thread, uint32_t maxFrames, void* frames, uint32_t flags,
                      uint32_t framesToSkip);

} // namespace kinglet::helper
