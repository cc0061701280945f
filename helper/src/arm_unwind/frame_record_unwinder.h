// Unwinding one Thumb frame that no function table covers, through the frame
// record its prolog pushed: R11 points at the saved R11, with the return
// address above it.
#pragma once

#include "arm_context.h"

#include <cstdint>

namespace kinglet::helper::arm_unwind {

inline constexpr uint32_t kThumbState = 0x20; // the Psr's T bit

enum class RecordUnwind {
    kUnwound,   // the context holds the caller's, its Pc at the call
    kOutermost, // the record returns nowhere: the walk ends
    kFailed,    // a read failed
};

// On success R11, Sp (just above the record), the Pc (the call: 2 bytes
// before a return after a BLX through a register, else 4) and the Psr's T bit
// (from the return address) are the caller's.
RecordUnwind UnwindFrameRecord(ArmContext& context, MemoryReader& memory);

} // namespace kinglet::helper::arm_unwind
