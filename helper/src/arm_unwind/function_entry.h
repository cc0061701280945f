// One entry of an ARM image's function table (its exception directory): 8
// bytes, the start address and a packed information word.
#pragma once

#include "arm_context.h"

#include <cstdint>
#include <optional>
#include <span>

namespace kinglet::helper::arm_unwind {

inline constexpr uint32_t kFunctionEntrySize = 8;

struct FunctionTableEntry {
    uint32_t start = 0;
    uint32_t information = 0;
};

struct FunctionEntry {
    uint32_t start = 0;
    uint32_t end = 0;       // one past the last instruction
    uint32_t prologEnd = 0; // one past the prolog's last instruction
    uint32_t instructionSize = 4;
    bool hasHandler = false;
    uint32_t handler = 0;
    uint32_t handlerData = 0;
};

// The function an entry describes. Its handler and handler data, when it has
// one, are the two words before the start (rounded down to the instruction
// size); memory that cannot be read leaves them 0.
FunctionEntry DecodeFunctionEntry(const FunctionTableEntry& entry, MemoryReader& memory);

// The index of the last entry whose start is not above pc in a table sorted by
// start, when pc also lies before that entry's end.
std::optional<size_t> FindFunctionEntry(std::span<const FunctionTableEntry> table, uint32_t pc);

} // namespace kinglet::helper::arm_unwind
