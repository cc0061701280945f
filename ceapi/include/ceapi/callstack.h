// The call-stack service of OS 5 devices: the frames of a thread's stack.
// Implemented by: emulator/core (frames of the stacks the emulator laid out).
#pragma once

#include "ceapi/types.h"

#include <cstdint>

namespace ceapi {

inline constexpr uint32_t kStackFailIfTooSmall = 1; // error 122 when frames remain
inline constexpr uint32_t kStackExtended = 2;       // 28-byte frames
inline constexpr uint32_t kStackInProcessOnly = 4;  // skip frames of other processes
inline constexpr uint32_t kStackReturnOnError = 8;  // keep the frames found on error

struct CallFrame {
    uint32_t returnAddress;
};
static_assert(sizeof(CallFrame) == 4);

struct ExtendedCallFrame {
    uint32_t returnAddress;
    uint32_t framePointer;
    uint32_t process;
    uint32_t parameters[4];
};
static_assert(sizeof(ExtendedCallFrame) == 28);

using GetThreadCallStackRoutine = uint32_t (*)(Handle thread, uint32_t maxFrames, void* frames,
                                               uint32_t flags, uint32_t skip);

} // namespace ceapi

// Fills frames (CallFrame, or ExtendedCallFrame with kStackExtended) from the
// innermost frame outward, skipping `skip` frames. Returns the frames stored;
// 0 with error 87 (bad handle, flags above 15, skip above 65536, maxFrames 0)
// or 122 (kStackFailIfTooSmall and more frames than fit). The core library
// exports it only on OS 5 devices: look it up with GetProcAddressW on
// "coredll.dll"; called directly on an OS 4 device it fails with error 120.
CEAPI uint32_t GetThreadCallStack(ceapi::Handle thread, uint32_t maxFrames, void* frames,
                                  uint32_t flags, uint32_t skip);
