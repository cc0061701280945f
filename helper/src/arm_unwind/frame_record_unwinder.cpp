#include "frame_record_unwinder.h"

namespace kinglet::helper::arm_unwind {
namespace {

constexpr int kFramePointer = 11;

bool IsRegisterCall(MemoryReader& memory, uint32_t address) {
    const auto low = memory.ReadByte(address);
    const auto high = memory.ReadByte(address + 1);
    if (!low || !high) {
        return false;
    }
    const uint32_t halfword = *low | (uint32_t{*high} << 8);
    return (halfword & 0xFF87u) == 0x4780u; // BLX Rm
}

} // namespace

RecordUnwind UnwindFrameRecord(ArmContext& context, MemoryReader& memory) {
    const uint32_t record = context.r[kFramePointer];
    const auto saved = memory.ReadWord(record);
    const auto returnAddress = memory.ReadWord(record + 4);
    if (!saved || !returnAddress) {
        return RecordUnwind::kFailed;
    }
    if (*returnAddress == 0) {
        return RecordUnwind::kOutermost;
    }
    const bool thumb = (*returnAddress & 1u) != 0;
    const uint32_t next = *returnAddress & ~1u;
    context.r[kFramePointer] = *saved;
    context.Sp() = record + 8;
    context.Pc() = thumb && IsRegisterCall(memory, next - 2) ? next - 2 : next - 4;
    context.psr = thumb ? context.psr | kThumbState : context.psr & ~kThumbState;
    return RecordUnwind::kUnwound;
}

} // namespace kinglet::helper::arm_unwind
