// The small ARM instruction emulator the unwinder runs prologs and epilogs
// with: data processing, load and store multiple, and single word or byte
// loads with immediate offsets. Stores change registers only (write-back);
// memory is never written.
#pragma once

#include "arm_context.h"

#include <cstdint>

namespace kinglet::helper::arm_unwind {

// Whether the instruction's condition field holds for the flags of psr.
bool ConditionHolds(uint32_t instruction, uint32_t psr);

// Instruction classes the unwinder tells apart.
bool IsDataProcessing(uint32_t instruction);
bool IsBlockTransfer(uint32_t instruction);           // LDM / STM
bool IsSingleTransferImmediate(uint32_t instruction); // LDR / STR(B), immediate offset
bool IsBranch(uint32_t instruction);                  // B / BL
bool IsBranchExchange(uint32_t instruction);          // BX Rm
bool IsReadPsr(uint32_t instruction);                 // MRS Rd, CPSR / SPSR

// Field accessors.
inline unsigned DestinationRegister(uint32_t instruction) {
    return (instruction >> 12) & 15u;
}
inline unsigned BaseRegister(uint32_t instruction) {
    return (instruction >> 16) & 15u;
}
inline unsigned DataOpcode(uint32_t instruction) {
    return (instruction >> 21) & 15u;
}
inline bool IsLoad(uint32_t instruction) {
    return (instruction >> 20) & 1u;
}
inline uint16_t RegisterList(uint32_t instruction) {
    return instruction & 0xFFFFu;
}

// Data-processing opcodes.
enum DataOp : unsigned {
    kAnd = 0,
    kEor = 1,
    kSub = 2,
    kRsb = 3,
    kAdd = 4,
    kAdc = 5,
    kSbc = 6,
    kRsc = 7,
    kTst = 8,
    kTeq = 9,
    kCmp = 10,
    kCmn = 11,
    kOrr = 12,
    kMov = 13,
    kBic = 14,
    kMvn = 15,
};

// Block-transfer addressing: increment/decrement, before/after.
enum class BlockMode { kIncrementAfter, kIncrementBefore, kDecrementAfter, kDecrementBefore };
BlockMode BlockModeOf(uint32_t instruction);
// The mode that reads back what a store in the given mode wrote and undoes its
// write-back (STMDB pairs with LDMIA, STMIA with LDMDB, and so on).
BlockMode InverseBlockMode(BlockMode mode);

// The second operand of a data-processing instruction at address
// instructionAddress (a Pc operand reads as that address plus 8).
uint32_t ShifterOperand(uint32_t instruction, const ArmContext& context,
                        uint32_t instructionAddress);

class ArmEmulator {
public:
    explicit ArmEmulator(MemoryReader& memory) : m_memory(memory) {}

    // Each returns false when the instruction is not of its class or a read failed;
    // the context is then left as it was.
    bool DataProcessing(uint32_t instruction, ArmContext& context,
                        uint32_t instructionAddress) const;
    // The instruction with its opcode replaced (SUB run as ADD and the reverse).
    bool DataProcessingAs(uint32_t instruction, unsigned opcode, ArmContext& context,
                          uint32_t instructionAddress) const;
    bool BlockTransfer(uint32_t instruction, ArmContext& context) const;
    // A load-multiple of the instruction's register list from base register
    // baseRegister in the given mode, with or without write-back.
    bool LoadMultiple(uint16_t registers, unsigned baseRegister, BlockMode mode, bool writeBack,
                      ArmContext& context) const;
    bool SingleTransfer(uint32_t instruction, ArmContext& context,
                        uint32_t instructionAddress) const;

private:
    MemoryReader& m_memory;
};

} // namespace kinglet::helper::arm_unwind
