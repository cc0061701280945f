/*
 * Takes a register context from inside a function back to its caller's. Past the prolog,
 * VirtualUnwind first tries to run the rest of an epilogue with RunEpilogue; failing that, a
 * PrologReverser reads the prolog and undoes the instructions that had run, last first, by loading
 * what they stored. Both work on copies, and only a successful unwind reaches the context passed
 * in, through Unwound. A return address from Lr or a popped Pc is stepped back 4, onto the call
 * instruction.
 */
#include "virtual_unwinder.h"

#include "arm_emulator.h"

#include <array>
#include <bit>
#include <optional>

namespace kinglet::helper::arm_unwind {
namespace {

constexpr uint32_t kMovPcLr = 0x01A0F00Eu; // MOV Pc, Lr (condition masked off)
constexpr uint32_t kBxLr = 0x012FFF1Eu;    // BX Lr

bool HasRegister(uint32_t instruction, unsigned reg) {
    return (RegisterList(instruction) & (1u << reg)) != 0;
}

bool IsRegisterOperand(uint32_t instruction, unsigned reg) {
    return !(instruction & (1u << 25)) && (instruction & 15u) == reg;
}

bool IsStoreMultiple(uint32_t instruction) {
    return IsBlockTransfer(instruction) && !IsLoad(instruction);
}

// MOV Rd, Sp with no shift.
bool IsMoveFromSp(uint32_t instruction) {
    return IsDataProcessing(instruction) && DataOpcode(instruction) == kMov &&
           (instruction & 0x02000FFFu) == kSp;
}

// LDR R12, [Pc, #offset]
bool IsLiteralLoadOfR12(uint32_t instruction) {
    // Bit 23, the direction of the offset, is left out of the mask, so literals on either side of
    // the Pc match.
    return (instruction & 0x0F7FF000u) == 0x051FC000u;
}

// STR Lr, [Sp, #offset]! (pre-indexed, write-back, word)
bool IsPushOfLr(uint32_t instruction) {
    return (instruction & 0x0F7FF000u) == 0x052DE000u;
}

// The return address comes by value, so caller and context may be the same object, as they are for
// a function with no prolog.
UnwindResult Unwound(ArmContext& context, const ArmContext& caller, uint32_t returnAddress,
                     bool inBody) {
    context = caller;
    context.Pc() = returnAddress;
    return {returnAddress, inBody, true};
}

// Runs an epilogue forward from the Pc; nothing when the Pc is not in one.
std::optional<ArmContext> RunEpilogue(const ArmContext& context, MemoryReader& memory,
                                      uint32_t& returnAddress) {
    const ArmEmulator emulator(memory);
    ArmContext trial = context;
    // Only additions to Sp may come before the instruction that returns. Anything else, an
    // unreadable word or a condition that fails means this is not an epilogue.
    for (uint32_t address = context.r[kPc];; address += 4) {
        const auto instruction = memory.ReadWord(address);
        if (!instruction || !ConditionHolds(*instruction, trial.psr)) {
            return std::nullopt;
        }
        const uint32_t word = *instruction;
        if (IsDataProcessing(word) && DataOpcode(word) == kAdd &&
            DestinationRegister(word) == kSp) {
            emulator.DataProcessing(word, trial, address);
            continue;
        }
        if ((word & 0x0FFFFFFFu) == kMovPcLr || (word & 0x0FFFFFFFu) == kBxLr) {
            returnAddress = trial.r[kLr] - 4;
            return trial;
        }
        if (IsBlockTransfer(word) && IsLoad(word) && HasRegister(word, kPc)) {
            if (!emulator.BlockTransfer(word, trial)) {
                return std::nullopt;
            }
            returnAddress = trial.r[kPc] - 4;
            return trial;
        }
        // Popping Lr ends an epilogue only when a branch follows: the function then jumps on to
        // another one, which returns through this Lr. The branch itself is not run.
        if (IsBlockTransfer(word) && IsLoad(word) && HasRegister(word, kLr)) {
            const auto next = memory.ReadWord(address + 4);
            if (!next || !(IsBranch(*next) || IsBranchExchange(*next)) ||
                !emulator.BlockTransfer(word, trial)) {
                return std::nullopt;
            }
            returnAddress = trial.r[kLr] - 4;
            return trial;
        }
        return std::nullopt;
    }
}

// Undoes a prolog in the given context. Read must succeed before Reverse, which works from the
// words it stored, and executed must not exceed Count. A failed Reverse can leave the context half
// undone, so it should be given a copy. Function, memory and context are held by reference and
// must outlive the object.
class PrologReverser {
public:
    PrologReverser(const FunctionEntry& function, MemoryReader& memory, ArmContext& context)
        : m_function(function), m_memory(memory), m_emulator(memory), m_context(context) {}

    // Reads the prolog; false when it is too long or unreadable.
    bool Read() {
        m_count = (m_function.prologEnd - m_function.start) / 4;
        if (m_count > kMaxPrologInstructions) {
            return false;
        }
        for (uint32_t i = 0; i < m_count; ++i) {
            const auto word = m_memory.ReadWord(AddressOf(i));
            if (!word) {
                return false;
            }
            m_prolog[i] = *word;
        }
        return true;
    }

    // Undoes the instructions before `executed`, last first.
    bool Reverse(uint32_t executed) {
        for (uint32_t i = executed; i-- > 0;) {
            if (!ReverseOne(i)) {
                return false;
            }
        }
        return true;
    }

    uint32_t Count() const { return m_count; }
    std::optional<uint32_t> PushedPc() const { return m_pushedPc; }

private:
    uint32_t AddressOf(uint32_t index) const { return m_function.start + 4 * index; }

    bool ReverseOne(uint32_t index) {
        const uint32_t word = m_prolog[index];
        // This test comes before the general one, since a move from Sp is data processing too.
        // Whichever register took the copy gives Sp back.
        if (IsMoveFromSp(word)) {
            m_context.r[kSp] = m_context.r[DestinationRegister(word)];
            return true;
        }
        if (IsDataProcessing(word)) {
            return ReverseDataProcessing(index, word);
        }
        if (IsReadPsr(word)) {
            // If the register was pushed later in the prolog, that push is already undone, so it
            // holds the saved flags again.
            m_context.psr = m_context.r[DestinationRegister(word)];
            return true;
        }
        if (IsStoreMultiple(word)) {
            return ReverseStoreMultiple(word);
        }
        if (IsPushOfLr(word)) {
            // Sp points at the pushed word: after STR Lr, [Sp, #-4]! with Sp at 0xFFC, Lr comes
            // from 0xFFC and Sp goes back to 0x1000.
            const auto saved = m_memory.ReadWord(m_context.r[kSp]);
            if (!saved) {
                return false;
            }
            const uint32_t offset = word & 0xFFFu;
            m_context.r[kLr] = *saved;
            m_context.r[kSp] += (word & (1u << 23)) ? 0u - offset : offset;
        }
        return true;
    }

    bool ReverseDataProcessing(uint32_t index, uint32_t word) {
        const unsigned opcode = DataOpcode(word);
        const unsigned rd = DestinationRegister(word);
        if (rd == kSp && BaseRegister(word) == kSp && (opcode == kSub || opcode == kAdd)) {
            // The body may have changed R12 since, so the amount is loaded again from the prolog's
            // literal before the adjustment is reversed.
            if (IsRegisterOperand(word, kR12) && !LoadR12Literal(index)) {
                return false;
            }
            return m_emulator.DataProcessingAs(word, opcode == kSub ? kAdd : kSub, m_context,
                                               AddressOf(index));
        }
        // A plain MOV R11, Sp does not get here, as ReverseOne has handled it; kMov covers moves
        // from other sources, such as R12.
        if (rd == kR11 && (opcode == kAdd || opcode == kSub || opcode == kMov)) {
            return ReloadThroughFramePointer(index);
        }
        return true;
    }

    // The literal of the nearest earlier LDR R12, [Pc, #n] of the prolog.
    bool LoadR12Literal(uint32_t index) {
        for (uint32_t i = index; i-- > 0;) {
            if (IsLiteralLoadOfR12(m_prolog[i])) {
                return m_emulator.SingleTransfer(m_prolog[i], m_context, AddressOf(i));
            }
        }
        return true;
    }

    bool ReverseStoreMultiple(uint32_t word) {
        const unsigned base = BaseRegister(word);
        const bool writeBack = word & (1u << 21);
        const BlockMode mode = BlockModeOf(word);
        // A store with write-back moved the base to the far end of the block, so it is read back
        // in the inverse mode. Without write-back the base has not moved, and the same mode finds
        // the same words.
        const bool ok =
            writeBack ? m_emulator.LoadMultiple(RegisterList(word), base, InverseBlockMode(mode),
                                                true, m_context)
                      : m_emulator.LoadMultiple(RegisterList(word), base, mode, false, m_context);
        if (ok && base == kSp && HasRegister(word, kPc)) {
            m_pushedPc = m_context.r[kPc];
        }
        return ok;
    }

    // The frame pointer tells where the nearest earlier store-multiple
    // stored, whatever the body did to Sp since: the saved registers come
    // back from there, and Sp is put where that store left it.
    bool ReloadThroughFramePointer(uint32_t index) {
        for (uint32_t i = index; i-- > 0;) {
            const uint32_t word = m_prolog[i];
            if (!IsStoreMultiple(word)) {
                continue;
            }
            // This must come before the load, which may replace R11 with its saved value.
            const uint32_t base = StoreBaseFromFramePointer(index, i);
            const BlockMode mode = BlockModeOf(word);
            m_context.r[BaseRegister(word)] = base;
            if (!m_emulator.LoadMultiple(RegisterList(word), BaseRegister(word), mode, false,
                                         m_context)) {
                return false;
            }
            if (word & (1u << 21)) {
                // Reverse goes on to undo this store in the ordinary way, so the base must stand
                // where the store left it: 0x1000 before a descending store of nine registers
                // becomes 0xFDC.
                m_context.r[BaseRegister(word)] =
                    Ascending(mode) ? base + BlockSize(word) : base - BlockSize(word);
            }
            return true;
        }
        return true;
    }

    static bool Ascending(BlockMode mode) {
        return mode == BlockMode::kIncrementAfter || mode == BlockMode::kIncrementBefore;
    }
    static uint32_t BlockSize(uint32_t word) {
        return 4u * static_cast<uint32_t>(std::popcount(RegisterList(word)));
    }

    // The base register's value before the store at `store`, from R11 and the
    // instruction at `setup` that set R11 up: from Sp after the store, or from
    // R12 holding Sp as it was before the prolog pushed anything.
    uint32_t StoreBaseFromFramePointer(uint32_t setup, uint32_t store) const {
        const uint32_t word = m_prolog[setup];
        const unsigned opcode = DataOpcode(word);
        const unsigned source = opcode == kMov ? (word & 15u) : BaseRegister(word);
        const uint32_t framePointer = m_context.r[kR11];
        if ((source != kSp && source != kR12) || (opcode == kMov && (word & (1u << 25)))) {
            return framePointer;
        }
        const uint32_t operand =
            opcode == kMov ? 0 : ShifterOperand(word, m_context, AddressOf(setup));
        // The setup is solved backwards for its source. After ADD R11, Sp, #0x20 an R11 of 0xFFC
        // gives Sp as 0xFDC; a descending store of nine registers with write-back then had its
        // base at 0x1000.
        const uint32_t value = opcode == kAdd   ? framePointer - operand
                               : opcode == kSub ? framePointer + operand
                                                : framePointer;
        const uint32_t storeWord = m_prolog[store];
        if (source == kSp) {
            if (!(storeWord & (1u << 21)))
                return value;
            return Ascending(BlockModeOf(storeWord)) ? value - BlockSize(storeWord)
                                                     : value + BlockSize(storeWord);
        }
        // Sp before the prolog, less what the prolog pushed before the store.
        uint32_t pushed = 0;
        // Example: R12 holds Sp as 0x1000, then R0 to R3 are pushed before the store in question.
        // Those 16 bytes put its base at 0xFF0; the store itself is not counted.
        for (uint32_t i = 0; i < store; ++i) {
            const uint32_t earlier = m_prolog[i];
            if (IsStoreMultiple(earlier) && BaseRegister(earlier) == kSp &&
                (earlier & (1u << 21)) && !Ascending(BlockModeOf(earlier))) {
                pushed += BlockSize(earlier);
            }
        }
        return value - pushed;
    }

    const FunctionEntry& m_function;
    MemoryReader& m_memory;
    const ArmEmulator m_emulator;
    ArmContext& m_context;
    std::array<uint32_t, kMaxPrologInstructions> m_prolog{};
    uint32_t m_count = 0;
    std::optional<uint32_t> m_pushedPc;
};

} // namespace

UnwindResult VirtualUnwind(const FunctionEntry& function, ArmContext& context,
                           MemoryReader& memory) {
    const uint32_t pc = context.r[kPc];
    const UnwindResult unchanged{pc, false, false};
    if (function.instructionSize != 4) {
        return unchanged; // 16-bit code is not unwound
    }
    // With no prolog nothing was saved, so the registers are taken as the caller's and the return
    // address is still in Lr.
    if (function.prologEnd == function.start) {
        return Unwound(context, context, context.r[kLr] - 4, pc >= function.start);
    }
    // The epilogue is tried first, because part of the frame may already be gone there and undoing
    // the whole prolog would release it twice.
    if (pc >= function.prologEnd) {
        uint32_t returnAddress = 0;
        if (const auto caller = RunEpilogue(context, memory, returnAddress)) {
            return Unwound(context, *caller, returnAddress, false);
        }
    }
    ArmContext caller = context;
    PrologReverser reverser(function, memory, caller);
    if (!reverser.Read()) {
        return unchanged;
    }
    // The instruction at pc has not run yet: 8 bytes into the prolog, two have.
    const uint32_t executed =
        pc < function.prologEnd ? (pc - function.start) / 4 : reverser.Count();
    if (!reverser.Reverse(executed)) {
        return unchanged;
    }
    // A pushed Pc is used as stored, without the step back that Lr gets.
    const uint32_t returnAddress = reverser.PushedPc().value_or(caller.r[kLr] - 4);
    return Unwound(context, caller, returnAddress, pc >= function.prologEnd);
}

} // namespace kinglet::helper::arm_unwind
