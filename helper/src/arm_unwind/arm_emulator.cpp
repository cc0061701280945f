/*
 * Decodes 32-bit ARM instruction words and applies their effect to an ArmContext. The class tests
 * and field accessors pick a word apart, RegisterValue, Shift and ShifterOperand build its
 * operands, and the ArmEmulator methods put the result in the context. Those methods do not look
 * at the condition field, so a caller that cares must ask ConditionHolds first. The flags are read
 * but not updated, and Pc is not stepped from one instruction to the next.
 */
#include "arm_emulator.h"

#include <bit>

namespace kinglet::helper::arm_unwind {
namespace {

constexpr uint32_t kFlagN = 1u << 31;
constexpr uint32_t kFlagZ = 1u << 30;
constexpr uint32_t kFlagC = 1u << 29;
constexpr uint32_t kFlagV = 1u << 28;

// Pc as an operand reads 8 past the instruction, so 0x1008 at 0x1000. The Pc in the context cannot
// serve here, since nothing steps it along.
uint32_t RegisterValue(const ArmContext& context, unsigned reg, uint32_t instructionAddress) {
    return reg == kPc ? instructionAddress + 8 : context.r[reg];
}

// Gives the shifted value only, not the shifter's carry-out. Register amounts go up to 255, and
// the tests against 32 are needed because a C++ shift by the full width or more is undefined.
uint32_t Shift(uint32_t value, unsigned type, unsigned amount, bool byRegister, uint32_t psr) {
    const bool carry = (psr & kFlagC) != 0;
    switch (type) {
    case 0: // LSL
        return amount >= 32 ? 0 : value << amount;
    case 1: // LSR; an immediate amount of 0 means 32
        if (!byRegister && amount == 0) {
            amount = 32;
        }
        return amount >= 32 ? 0 : value >> amount;
    case 2: // ASR; an immediate amount of 0 means 32
        if (!byRegister && amount == 0) {
            amount = 32;
        }
        return amount >= 32 ? ((value >> 31) ? 0xFFFFFFFFu : 0u)
                            : static_cast<uint32_t>(static_cast<int32_t>(value) >> amount);
    default: // ROR, or RRX for an immediate amount of 0
        if (!byRegister && amount == 0) {
            // RRX rotates by one bit through the carry: with carry set, 0x00000003 becomes
            // 0x80000001.
            return (carry ? 0x80000000u : 0u) | (value >> 1);
        }
        return std::rotr(value, static_cast<int>(amount % 32));
    }
}

// In the subtractions a set carry means no borrow: SBC of 10 and 3 gives 7 with carry set and 6
// with it clear. Results wrap modulo 2^32, as the registers do.
uint32_t ApplyDataOp(unsigned opcode, uint32_t rn, uint32_t operand, uint32_t previous,
                     uint32_t psr) {
    const uint32_t carry = (psr & kFlagC) ? 1u : 0u;
    switch (opcode) {
    case kAnd:
        return rn & operand;
    case kEor:
        return rn ^ operand;
    case kSub:
        return rn - operand;
    case kRsb:
        return operand - rn;
    case kAdd:
        return rn + operand;
    case kAdc:
        return rn + operand + carry;
    case kSbc:
        return rn - operand - (1u - carry);
    case kRsc:
        return operand - rn - (1u - carry);
    case kOrr:
        return rn | operand;
    case kMov:
        return operand;
    case kBic:
        return rn & ~operand;
    case kMvn:
        return ~operand;
    default:
        return previous; // compares write no register
    }
}

} // namespace

bool ConditionHolds(uint32_t instruction, uint32_t psr) {
    const bool n = psr & kFlagN, z = psr & kFlagZ, c = psr & kFlagC, v = psr & kFlagV;
    // The top four bits select the test. Up to 0xD the codes come in pairs, the odd one negating
    // the even one; 0xA to 0xD are signed comparisons, which hold N against V so that an overflow
    // does not reverse the answer.
    switch (instruction >> 28) {
    case 0x0:
        return z;
    case 0x1:
        return !z;
    case 0x2:
        return c;
    case 0x3:
        return !c;
    case 0x4:
        return n;
    case 0x5:
        return !n;
    case 0x6:
        return v;
    case 0x7:
        return !v;
    case 0x8:
        return c && !z;
    case 0x9:
        return !c || z;
    case 0xA:
        return n == v;
    case 0xB:
        return n != v;
    case 0xC:
        return !z && n == v;
    case 0xD:
        return z || n != v;
    case 0xE:
        return true;
    default:
        return false; // the unconditional space holds no instruction we run
    }
}

bool IsDataProcessing(uint32_t instruction) {
    // MRS and BX pass this test as well. The last line keeps them out, since their opcode bits
    // fall between kTst and kCmn with bit 20 clear.
    if ((instruction & 0x0C000000u) != 0) {
        return false;
    }
    const bool immediate = instruction & (1u << 25);
    // Multiplies and the extra loads and stores share the space (bits 7 and 4 set).
    if (!immediate && (instruction & 0x90u) == 0x90u) {
        return false;
    }
    const unsigned opcode = DataOpcode(instruction);
    const bool setsFlags = instruction & (1u << 20);
    // Compares without the flag bit are the status-register and branch-exchange group.
    return !(opcode >= kTst && opcode <= kCmn && !setsFlags);
}

bool IsBlockTransfer(uint32_t instruction) {
    return (instruction & 0x0E000000u) == 0x08000000u;
}

bool IsSingleTransferImmediate(uint32_t instruction) {
    // Bit 25 must be clear: for loads and stores it marks a register offset, the reverse of its
    // meaning in data processing.
    return (instruction & 0x0E000000u) == 0x04000000u;
}

bool IsBranch(uint32_t instruction) {
    return (instruction & 0x0E000000u) == 0x0A000000u;
}

bool IsBranchExchange(uint32_t instruction) {
    return (instruction & 0x0FFFFFF0u) == 0x012FFF10u;
}

bool IsReadPsr(uint32_t instruction) {
    // The mask leaves out bit 22, which selects CPSR or SPSR, so both forms match.
    return (instruction & 0x0FBF0FFFu) == 0x010F0000u;
}

BlockMode BlockModeOf(uint32_t instruction) {
    const bool before = instruction & (1u << 24);
    const bool up = instruction & (1u << 23);
    if (up) {
        return before ? BlockMode::kIncrementBefore : BlockMode::kIncrementAfter;
    }
    return before ? BlockMode::kDecrementBefore : BlockMode::kDecrementAfter;
}

// Example: STMDB of three registers at base 0x1000 fills 0xFF4 to 0xFFF and leaves the base at
// 0xFF4; LDMIA from there reads the same words and ends at 0x1000.
BlockMode InverseBlockMode(BlockMode mode) {
    switch (mode) {
    case BlockMode::kIncrementAfter:
        return BlockMode::kDecrementBefore;
    case BlockMode::kIncrementBefore:
        return BlockMode::kDecrementAfter;
    case BlockMode::kDecrementAfter:
        return BlockMode::kIncrementBefore;
    default:
        return BlockMode::kIncrementAfter;
    }
}

uint32_t ShifterOperand(uint32_t instruction, const ArmContext& context,
                        uint32_t instructionAddress) {
    if (instruction & (1u << 25)) {
        // An 8-bit constant rotated right by twice the 4-bit field: the low bits 0xC01 give 1
        // rotated by 24, which is 0x100.
        return std::rotr(instruction & 0xFFu, static_cast<int>(((instruction >> 8) & 15u) * 2));
    }
    const unsigned rm = instruction & 15u;
    const unsigned type = (instruction >> 5) & 3u;
    if (instruction & (1u << 4)) {
        // Shift by register: a Pc operand then reads 12 ahead.
        const uint32_t value = RegisterValue(context, rm, instructionAddress + (rm == kPc ? 4 : 0));
        // Only the low byte of the register counts. A register amount of 0 leaves the value as it
        // is, without the special meaning that an immediate 0 has in Shift.
        const unsigned amount = context.r[(instruction >> 8) & 15u] & 0xFFu;
        return amount == 0 ? value : Shift(value, type, amount, true, context.psr);
    }
    const uint32_t value = RegisterValue(context, rm, instructionAddress);
    return Shift(value, type, (instruction >> 7) & 31u, false, context.psr);
}

bool ArmEmulator::DataProcessing(uint32_t instruction, ArmContext& context,
                                 uint32_t instructionAddress) const {
    return DataProcessingAs(instruction, DataOpcode(instruction), context, instructionAddress);
}

// The class is tested on the instruction itself and only the operation is swapped, so SUB Sp, Sp,
// #0x20 run as kAdd raises Sp by 0x20.
bool ArmEmulator::DataProcessingAs(uint32_t instruction, unsigned opcode, ArmContext& context,
                                   uint32_t instructionAddress) const {
    if (!IsDataProcessing(instruction)) {
        return false;
    }
    const uint32_t operand = ShifterOperand(instruction, context, instructionAddress);
    const uint32_t rn = RegisterValue(context, BaseRegister(instruction), instructionAddress);
    const unsigned rd = DestinationRegister(instruction);
    context.r[rd] = ApplyDataOp(opcode, rn, operand, context.r[rd], context.psr);
    return true;
}

bool ArmEmulator::LoadMultiple(uint16_t registers, unsigned baseRegister, BlockMode mode,
                               bool writeBack, ArmContext& context) const {
    const uint32_t base = context.r[baseRegister];
    const uint32_t size = 4u * static_cast<uint32_t>(std::popcount(registers));
    uint32_t address = 0;
    // The lowest register sits at the lowest address in every mode, so only the starting address
    // differs and the loop then climbs. With base 0x1000 and three registers it is 0x1000, 0x1004,
    // 0xFF8 or 0xFF4, in the order of the cases.
    switch (mode) {
    case BlockMode::kIncrementAfter:
        address = base;
        break;
    case BlockMode::kIncrementBefore:
        address = base + 4;
        break;
    case BlockMode::kDecrementAfter:
        address = base - size + 4;
        break;
    case BlockMode::kDecrementBefore:
        address = base - size;
        break;
    }
    // Words are loaded into a copy, so that a read failing part of the way through the list leaves
    // the caller's context whole.
    ArmContext loaded = context;
    for (unsigned reg = 0; reg < 16; ++reg) {
        if (registers & (1u << reg)) {
            const auto word = m_memory.ReadWord(address);
            if (!word) {
                return false;
            }
            loaded.r[reg] = *word;
            address += 4;
        }
    }
    const bool up = mode == BlockMode::kIncrementAfter || mode == BlockMode::kIncrementBefore;
    // A loaded base wins over the write-back.
    if (writeBack && !(registers & (1u << baseRegister))) {
        loaded.r[baseRegister] = up ? base + size : base - size;
    }
    context = loaded;
    return true;
}

bool ArmEmulator::BlockTransfer(uint32_t instruction, ArmContext& context) const {
    if (!IsBlockTransfer(instruction)) {
        return false;
    }
    const unsigned baseRegister = BaseRegister(instruction);
    const bool writeBack = instruction & (1u << 21);
    const BlockMode mode = BlockModeOf(instruction);
    if (IsLoad(instruction)) {
        return LoadMultiple(RegisterList(instruction), baseRegister, mode, writeBack, context);
    }
    if (writeBack) {
        const uint32_t size = 4u * static_cast<uint32_t>(std::popcount(RegisterList(instruction)));
        const bool up = mode == BlockMode::kIncrementAfter || mode == BlockMode::kIncrementBefore;
        // Adding 0u - size lowers the base by size through unsigned wrap-around.
        context.r[baseRegister] += up ? size : 0u - size;
    }
    return true;
}

bool ArmEmulator::SingleTransfer(uint32_t instruction, ArmContext& context,
                                 uint32_t instructionAddress) const {
    if (!IsSingleTransferImmediate(instruction)) {
        return false;
    }
    const bool preIndexed = instruction & (1u << 24);
    const bool up = instruction & (1u << 23);
    const bool byte = instruction & (1u << 22);
    const bool writeBack = instruction & (1u << 21);
    const unsigned rn = BaseRegister(instruction);
    const unsigned rd = DestinationRegister(instruction);
    const uint32_t offset = instruction & 0xFFFu;
    // With Pc as the base this is a literal load: LDR R12, [Pc, #4] at 0x1000 reads the word at
    // 0x100C.
    const uint32_t base = RegisterValue(context, rn, instructionAddress);
    const uint32_t offsetBase = up ? base + offset : base - offset;
    const uint32_t address = preIndexed ? offsetBase : base;
    ArmContext result = context;
    if (IsLoad(instruction)) {
        if (byte) {
            const auto value = m_memory.ReadByte(address);
            if (!value) {
                return false;
            }
            result.r[rd] = *value;
        } else {
            const auto value = m_memory.ReadWord(address);
            if (!value) {
                return false;
            }
            result.r[rd] = *value;
        }
    }
    // Post-indexing always writes the base back.
    if ((!preIndexed || writeBack) && !(IsLoad(instruction) && rd == rn) && rn != kPc) {
        // A load into its own base register keeps the loaded value, and Pc as a base is left
        // alone.
        result.r[rn] = offsetBase;
    }
    context = result;
    return true;
}

} // namespace kinglet::helper::arm_unwind
