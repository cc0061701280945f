// Unwinding one ARM frame without running it: from the Pc, the function's
// table entry and the register set inside the function to the caller's
// register set, by running the epilogue forward or the prolog backward.
#pragma once

#include "arm_context.h"
#include "function_entry.h"

#include <cstdint>

namespace kinglet::helper::arm_unwind {

struct UnwindResult {
    // Where the caller continues, less 4 (the call instruction's address form
    // the walk stores); equals the Pc when nothing could be unwound.
    uint32_t returnAddress = 0;
    bool inFunctionBody = false;
    // False when a read failed or the prolog is too long to reverse.
    bool unwound = false;
};

// The longest prolog that is reversed; a longer one leaves the Pc unchanged.
inline constexpr uint32_t kMaxPrologInstructions = 15;

// Unwinds the frame of the function at context.Pc(). On success the context
// holds the caller's registers, with its Pc set to the return address.
UnwindResult VirtualUnwind(const FunctionEntry& function, ArmContext& context,
                           MemoryReader& memory);

} // namespace kinglet::helper::arm_unwind
