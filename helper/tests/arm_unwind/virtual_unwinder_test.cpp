// Unwinding against real execution: a caller calls each function on a real
// ARM processor, and at every instruction of the function the unwinder must
// give back the caller's stack pointer, saved registers and call site.
#include "unicorn_cpu.h"

#include <arm_unwind/function_entry.h>
#include <arm_unwind/virtual_unwinder.h>
#include <gtest/gtest.h>
#include <vector>

namespace kinglet::helper::arm_unwind {
namespace {

using testing::kCodeBase;
using testing::kStackTop;
using testing::UnicornCpu;

constexpr uint32_t kFunction = 0x11000;
constexpr uint32_t kCallSite = kCodeBase; // bl kFunction
constexpr uint32_t kBlFunction = 0xEB0003FE;
constexpr uint32_t kCallerSp = kStackTop - 0x100;
constexpr uint32_t kHandler = 0x11F00;
constexpr uint32_t kHandlerData = 0x11F80;

struct Function {
    const char* name;
    std::vector<uint32_t> words; // instructions, then any literal pool
    uint32_t prologLength;
    uint32_t functionLength;
    bool hasHandler;
};

uint32_t InformationOf(const Function& function) {
    return function.prologLength | (function.functionLength << 8) | (1u << 30) |
           (function.hasHandler ? 1u << 31 : 0u);
}

ArmContext CallerRegisters() {
    ArmContext context;
    for (unsigned reg = 0; reg < 13; ++reg) {
        context.r[reg] = 0x1000u * (reg + 1);
    }
    context.Sp() = kCallerSp;
    context.Lr() = 0xDEAD0000;
    return context;
}

class UnwindAtEveryInstruction : public ::testing::TestWithParam<Function> {};

TEST_P(UnwindAtEveryInstruction, GivesBackTheCaller) {
    const Function& function = GetParam();
    UnicornCpu cpu;
    cpu.Write(kCallSite, {kBlFunction});
    cpu.Write(kFunction - 8, {kHandler, kHandlerData});
    cpu.Write(kFunction, function.words);
    const FunctionEntry entry = DecodeFunctionEntry({kFunction, InformationOf(function)}, cpu);
    ASSERT_EQ(entry.end, kFunction + 4 * function.functionLength);

    const ArmContext caller = CallerRegisters();
    cpu.SetContext(caller);
    int unwoundFrames = 0;
    cpu.Run(kCallSite, kCallSite + 4, [&](const ArmContext& inside) {
        const uint32_t pc = inside.r[kPc];
        if (pc < entry.start || pc >= entry.end) {
            return;
        }
        ArmContext context = inside;
        const UnwindResult result = VirtualUnwind(entry, context, cpu);
        const std::string where =
            std::string(function.name) + " at +" + std::to_string(pc - kFunction);
        EXPECT_TRUE(result.unwound) << where;
        EXPECT_EQ(result.returnAddress, kCallSite) << where;
        EXPECT_EQ(context.Pc(), kCallSite) << where;
        EXPECT_EQ(context.Sp(), kCallerSp) << where;
        for (unsigned reg = 4; reg <= 11; ++reg) {
            EXPECT_EQ(context.r[reg], caller.r[reg]) << where << ": r" << reg;
        }
        ++unwoundFrames;
    });
    EXPECT_GE(unwoundFrames, 2);
}

INSTANTIATE_TEST_SUITE_P(
    ArmFunctions, UnwindAtEveryInstruction,
    ::testing::Values(
        Function{
            "leaf", {0xE0800001 /* add r0, r0, r1 */, 0xE1A0F00E /* mov pc, lr */}, 0, 2, false},
        Function{"saved registers and locals",
                 {0xE92D4030,  // stmdb sp!, {r4, r5, lr}
                  0xE24DD008,  // sub sp, sp, #8
                  0xE3A04001,  // mov r4, #1
                  0xE3A05002,  // mov r5, #2
                  0xE28DD008,  // add sp, sp, #8
                  0xE8BD8030}, // ldmia sp!, {r4, r5, pc}
                 2,
                 6,
                 false},
        Function{"frame pointer in r11 with a dynamic stack",
                 {0xE1A0C00D,  // mov r12, sp
                  0xE92D000F,  // stmdb sp!, {r0-r3}
                  0xE92D5810,  // stmdb sp!, {r4, r11, r12, lr}
                  0xE24CB010,  // sub r11, r12, #16
                  0xE24DD008,  // sub sp, sp, #8
                  0xE24DD010,  // sub sp, sp, #16 (a dynamic allocation)
                  0xE3A04007,  // mov r4, #7
                  0xE3A00000,  // mov r0, #0
                  0xE91BA810}, // ldmdb r11, {r4, r11, sp, pc}
                 5,
                 9,
                 false},
        Function{"stack adjusted through r12 from a literal",
                 {0xE92D4010,  // stmdb sp!, {r4, lr}
                  0xE59FC00C,  // ldr r12, [pc, #12]
                  0xE04DD00C,  // sub sp, sp, r12
                  0xE3A04003,  // mov r4, #3
                  0xE08DD00C,  // add sp, sp, r12
                  0xE8BD8010,  // ldmia sp!, {r4, pc}
                  0x00000400}, // the literal: the frame's size
                 3,
                 6,
                 false},
        Function{"exception handler, returning through bx",
                 {0xE92D4010,  // stmdb sp!, {r4, lr}
                  0xE3A04009,  // mov r4, #9
                  0xE8BD4010,  // ldmia sp!, {r4, lr}
                  0xE12FFF1E}, // bx lr
                 1,
                 4,
                 true},
        Function{"lr pushed alone",
                 {0xE52DE004,  // str lr, [sp, #-4]!
                  0xE24DD004,  // sub sp, sp, #4
                  0xE3A00000,  // mov r0, #0
                  0xE28DD004,  // add sp, sp, #4
                  0xE8BD8000}, // ldmia sp!, {pc}
                 2,
                 5,
                 false},
        Function{"frame pointer set up from sp",
                 {0xE92D4810,  // stmdb sp!, {r4, r11, lr}
                  0xE28DB004,  // add r11, sp, #4
                  0xE24DD010,  // sub sp, sp, #16
                  0xE24DD040,  // sub sp, sp, #64 (a dynamic allocation)
                  0xE3A00000,  // mov r0, #0
                  0xE24BD004,  // sub sp, r11, #4
                  0xE8BD8810}, // ldmia sp!, {r4, r11, pc}
                 3,
                 7,
                 false},
        Function{"conditional stack release not taken",
                 {0xE92D4010,  // stmdb sp!, {r4, lr}
                  0xE1500000,  // cmp r0, r0
                  0x128DD040,  // addne sp, sp, #64
                  0xE8BD8010}, // ldmia sp!, {r4, pc}
                 1,
                 4,
                 false}),
    [](const auto& param) {
        std::string name = param.param.name;
        for (char& c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c))) {
                c = '_';
            }
        }
        return name;
    });

TEST(FunctionEntries, HandlerAndDataStandBeforeTheStart) {
    UnicornCpu cpu;
    cpu.Write(kFunction - 8, {kHandler, kHandlerData});
    const uint32_t info = 3u | (10u << 8) | (1u << 30) | (1u << 31);
    const FunctionEntry entry = DecodeFunctionEntry({kFunction, info}, cpu);
    EXPECT_EQ(entry.prologEnd, kFunction + 12);
    EXPECT_EQ(entry.end, kFunction + 40);
    EXPECT_TRUE(entry.hasHandler);
    EXPECT_EQ(entry.handler, kHandler);
    EXPECT_EQ(entry.handlerData, kHandlerData);

    const FunctionEntry thumb = DecodeFunctionEntry({kFunction + 2, 3u | (10u << 8)}, cpu);
    EXPECT_EQ(thumb.end, kFunction + 22);
    EXPECT_FALSE(thumb.hasHandler);
}

TEST(FunctionEntries, LookupFindsTheEnclosingFunctionOnly) {
    const uint32_t fourInstructions = (4u << 8) | (1u << 30);
    const std::vector<FunctionTableEntry> table = {
        {0x1000, fourInstructions}, {0x1010, fourInstructions}, {0x1100, fourInstructions}};
    struct Lookup {
        uint32_t pc;
        std::optional<size_t> index;
    };
    for (const Lookup& lookup :
         {Lookup{0x0FFC, std::nullopt}, Lookup{0x1000, 0}, Lookup{0x100C, 0}, Lookup{0x1010, 1},
          Lookup{0x1020, std::nullopt}, Lookup{0x110C, 2}, Lookup{0x1110, std::nullopt}}) {
        EXPECT_EQ(FindFunctionEntry(table, lookup.pc), lookup.index) << std::hex << lookup.pc;
    }
}

TEST(VirtualUnwind, PrologTooLongToReverseLeavesThePc) {
    UnicornCpu cpu;
    cpu.Write(kFunction, std::vector<uint32_t>(20, 0xE1A00000)); // nop
    const FunctionEntry entry =
        DecodeFunctionEntry({kFunction, 16u | (20u << 8) | (1u << 30)}, cpu);
    ArmContext context = CallerRegisters();
    context.Pc() = kFunction + 72;
    const UnwindResult result = VirtualUnwind(entry, context, cpu);
    EXPECT_FALSE(result.unwound);
    EXPECT_EQ(result.returnAddress, kFunction + 72);
}

TEST(VirtualUnwind, UnreadableStackFailsInsteadOfGuessing) {
    UnicornCpu cpu;
    cpu.Write(kFunction, {0xE92D4010, 0xE3A04009, 0xE8BD8010}); // push, body, pop
    const FunctionEntry entry = DecodeFunctionEntry({kFunction, 1u | (3u << 8) | (1u << 30)}, cpu);
    ArmContext context = CallerRegisters();
    context.Pc() = kFunction + 4;
    context.Sp() = 0x40000000; // unmapped
    EXPECT_FALSE(VirtualUnwind(entry, context, cpu).unwound);
}

} // namespace
} // namespace kinglet::helper::arm_unwind
