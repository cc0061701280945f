// The emulator against a real ARM processor: each instruction runs on both
// from the same registers and memory, and the registers must agree.
#include "unicorn_cpu.h"

#include <arm_unwind/arm_emulator.h>
#include <gtest/gtest.h>

namespace kinglet::helper::arm_unwind {
namespace {

using testing::kCodeBase;
using testing::UnicornCpu;

constexpr uint32_t kCarry = 1u << 29;

ArmContext StartingRegisters() {
    ArmContext context;
    context.r = {0x11, 0x80, 3,   4,   0x8F000, 0xF0000001, 0x7,        0x8,
                 0x9,  0xA,  0xB, 0xC, 0xD,     0x8F800,    0x12345678, kCodeBase};
    context.psr = kCarry;
    return context;
}

void FillStack(UnicornCpu& cpu) {
    std::vector<uint32_t> words;
    for (uint32_t i = 0; i < 0x400; ++i) {
        words.push_back(0xA0000000u + i * 0x1010u);
    }
    cpu.Write(0x8EC00, words);
}

struct Case {
    const char* text;
    uint32_t word;
};

class EmulatedInstruction : public ::testing::TestWithParam<Case> {};

TEST_P(EmulatedInstruction, LeavesTheRegistersTheProcessorLeaves) {
    UnicornCpu cpu;
    FillStack(cpu);
    cpu.Write(kCodeBase, {GetParam().word});
    const ArmContext before = StartingRegisters();
    cpu.SetContext(before);
    cpu.Run(kCodeBase, kCodeBase + 4);
    const ArmContext expected = cpu.Context();

    ArmContext emulated = before;
    const ArmEmulator emulator(cpu);
    const uint32_t word = GetParam().word;
    const bool ran = IsDataProcessing(word)  ? emulator.DataProcessing(word, emulated, kCodeBase)
                     : IsBlockTransfer(word) ? emulator.BlockTransfer(word, emulated)
                                             : emulator.SingleTransfer(word, emulated, kCodeBase);
    ASSERT_TRUE(ran);
    for (unsigned reg = 0; reg < 15; ++reg) {
        EXPECT_EQ(emulated.r[reg], expected.r[reg]) << GetParam().text << ": r" << reg;
    }
}

INSTANTIATE_TEST_SUITE_P(
    ArmInstructions, EmulatedInstruction,
    ::testing::Values(
        Case{"add r0, r1, r2, lsl #2", 0xE0810102}, Case{"sub r0, r1, #0x100", 0xE2410C01},
        Case{"rsb r6, r2, #0", 0xE2626000}, Case{"mov r0, r1, ror #8", 0xE1A00461},
        Case{"mov r0, r5, rrx", 0xE1A00065}, Case{"mov r0, r5, asr #32", 0xE1A00045},
        Case{"mov r0, r5, lsr #32", 0xE1A00025}, Case{"add r0, r1, r2, lsl r3", 0xE0810312},
        Case{"adc r0, r1, r2", 0xE0A10002}, Case{"sbc r0, r1, r2", 0xE0C10002},
        Case{"rsc r0, r1, r2", 0xE0E10002}, Case{"eor r7, r5, r1", 0xE0257001},
        Case{"and r7, r5, #0xff", 0xE20570FF}, Case{"orr r8, r1, r2, lsl #4", 0xE1818202},
        Case{"bic r8, r5, #0xf0000000", 0xE3C5820F}, Case{"mvn r9, r2", 0xE1E09002},
        Case{"add sp, sp, #16", 0xE28DD010}, Case{"add r0, pc, #4", 0xE28F0004},
        Case{"ldmia r4!, {r0-r2}", 0xE8B40007}, Case{"ldmib r4!, {r0-r2}", 0xE9B40007},
        Case{"ldmda r4!, {r0-r2}", 0xE8340007}, Case{"ldmdb r4!, {r0-r2}", 0xE9340007},
        Case{"ldmia r4, {r0-r2}", 0xE8940007}, Case{"stmdb sp!, {r4, lr}", 0xE92D4010},
        Case{"stmia r4!, {r0, r1}", 0xE8A40003}, Case{"ldr r0, [r4, #8]", 0xE5940008},
        Case{"ldr r0, [r4, #-8]!", 0xE5340008}, Case{"ldr r0, [r4], #4", 0xE4940004},
        Case{"ldrb r0, [r4, #5]", 0xE5D40005}, Case{"str r0, [r4, #4]!", 0xE5A40004},
        Case{"ldr lr, [sp], #4", 0xE49DE004}));

TEST(ArmConditions, AgreeWithTheProcessorForEveryFlagSet) {
    UnicornCpu cpu;
    for (uint32_t condition = 0; condition < 15; ++condition) {
        const uint32_t movR0One = (condition << 28) | 0x03A00001u; // movCC r0, #1
        cpu.Write(kCodeBase, {movR0One});
        for (uint32_t flags = 0; flags < 16; ++flags) {
            ArmContext context;
            context.psr = flags << 28;
            cpu.SetContext(context);
            cpu.Run(kCodeBase, kCodeBase + 4);
            EXPECT_EQ(ConditionHolds(movR0One, context.psr), cpu.Context().r[0] == 1)
                << "condition " << condition << " flags " << flags;
        }
    }
}

TEST(ArmBlockModes, InverseReadsBackWhatTheStoreWrote) {
    EXPECT_EQ(InverseBlockMode(BlockModeOf(0xE92D4010)), BlockModeOf(0xE8BD4010)); // stmdb/ldmia
    EXPECT_EQ(InverseBlockMode(BlockModeOf(0xE8A40003)), BlockModeOf(0xE9340003)); // stmia/ldmdb
    EXPECT_EQ(InverseBlockMode(BlockModeOf(0xE9A40003)), BlockModeOf(0xE8340003)); // stmib/ldmda
    EXPECT_EQ(InverseBlockMode(BlockModeOf(0xE8240003)), BlockModeOf(0xE9B40003)); // stmda/ldmib
}

} // namespace
} // namespace kinglet::helper::arm_unwind
