/*
 * Unpacks function table entries and finds the one that covers an address. The information word
 * holds the prolog length in bits 0 to 7, the function length in bits 8 to 29, the instruction
 * size in bit 30 and the handler flag in bit 31.
 */
#include "function_entry.h"

#include <algorithm>

namespace kinglet::helper::arm_unwind {
namespace {

uint32_t InstructionSize(uint32_t information) {
    return (information >> 30) & 1u ? 4u : 2u;
}
uint32_t PrologLength(uint32_t information) {
    return information & 0xFFu;
}
uint32_t FunctionLength(uint32_t information) {
    return (information >> 8) & 0x3FFFFFu;
}

// Lengths count instructions, not bytes: 0x40000A03 is 10 instructions of 4 bytes, 40 bytes in
// all, with a prolog of 12.
uint32_t EndOf(const FunctionTableEntry& entry) {
    return entry.start + FunctionLength(entry.information) * InstructionSize(entry.information);
}

} // namespace

FunctionEntry DecodeFunctionEntry(const FunctionTableEntry& entry, MemoryReader& memory) {
    FunctionEntry function;
    function.instructionSize = InstructionSize(entry.information);
    function.start = entry.start;
    function.end = EndOf(entry);
    function.prologEnd = entry.start + PrologLength(entry.information) * function.instructionSize;
    function.hasHandler = (entry.information >> 31) != 0;
    if (function.hasHandler) {
        const uint32_t aligned = entry.start & ~(function.instructionSize - 1);
        function.handler = memory.ReadWord(aligned - 8).value_or(0);
        function.handlerData = memory.ReadWord(aligned - 4).value_or(0);
    }
    return function;
}

std::optional<size_t> FindFunctionEntry(std::span<const FunctionTableEntry> table, uint32_t pc) {
    // Finds the first start above pc, so the entry before it is the only candidate; in an empty
    // table, or below the first start, there is none.
    const auto after = std::upper_bound(
        table.begin(), table.end(), pc,
        [](uint32_t value, const FunctionTableEntry& entry) { return value < entry.start; });
    if (after == table.begin()) {
        return std::nullopt;
    }
    const auto found = after - 1;
    if (pc >= EndOf(*found)) {
        return std::nullopt;
    }
    return static_cast<size_t>(found - table.begin());
}

} // namespace kinglet::helper::arm_unwind
