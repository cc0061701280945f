// The helper's own walk of an ARM thread's stack over the kernel's objects
// (devices whose core library has no call-stack service): function tables
// from the images' exception directories, one virtual unwind per frame, and
// the crossings into other processes that the kernel's call-stack records
// keep.
#pragma once

#include "arm_unwind/arm_context.h"

#include <cstdint>

namespace kinglet::helper {

// The kernel's record of one call across a process boundary, chained from the
// thread object's call-stack top (16 bytes).
namespace call_stack_record {
inline constexpr uint32_t kThreadTop = 52; // thread object field: the newest record
inline constexpr uint32_t kNext = 0;
inline constexpr uint32_t kReturnAddress = 4;
inline constexpr uint32_t kPreviousProcess = 8;
inline constexpr uint32_t kSavedSp = 12;
} // namespace call_stack_record

// Calls from a process into the kernel come back through these addresses.
inline constexpr uint32_t kKernelTrapReturn = 0xF000FFFC;
inline constexpr uint32_t kKernelTrapReturnAlternate = 0xF000FFF8;
inline constexpr uint32_t kKernelReturnAddressField = 0xFFFFCAA0;
// A stack's thread-local storage block sits at its top; the secure stack has
// a fixed size.
inline constexpr uint32_t kSecureStackSize = 0x10000;
inline constexpr uint32_t kStorageBlockSize = 0x100;

struct StackWalkRequest {
    uint32_t thread = 0; // thread object
    arm_unwind::ArmContext start;
    uint32_t maxFrames = 0;
    void* frames = nullptr;
    uint32_t flags = 0;
    uint32_t skip = 0;
};

struct StackWalkResult {
    uint32_t framesTaken = 0; // before the skip count is taken off
    uint32_t skip = 0;        // the skip count as the walk left it
    uint32_t error = 0;       // 0, 87, 122 or 998
};

// Walks the stack in kernel mode with access to every slot; every read is a
// guarded copy, so a bad address ends the frame instead of raising.
StackWalkResult WalkStack(const StackWalkRequest& request);

} // namespace kinglet::helper
