// Thread records of CMD_LIST_THREADS, in the two flavours the desktop accepts:
// 688 bytes with the ARM register set and 824 bytes with the x86 one. Both
// share the first 620 bytes.
#pragma once

#include "kinglet/protocol/record.h"

namespace kinglet::protocol {

// These nine words fill bytes 0 to 35, so the detail area begins at 36. EntrySize has to be
// non-zero in a real record: the record types that start with this list use kFirstWordZero, which
// takes a zero there as the end of the list. KINGLET_RECORD expands the list once each for the
// field constants, the table rows, the getters and the setters, so a line changed here changes all
// four, in the common, ARM and x86 records alike.
#define KINGLET_THREAD_TOOLHELP_FIELDS(F)                                                          \
    F(EntrySize, U32, 0)                                                                           \
    F(UsageCount, U32, 4)                                                                          \
    F(ThreadId, U32, 8)                                                                            \
    F(OwnerProcessId, U32, 12)                                                                     \
    F(BasePriority, I32, 16)                                                                       \
    F(DeltaPriority, I32, 20)                                                                      \
    F(Flags, U32, 24)                                                                              \
    F(AccessKey, U32, 28)                                                                          \
    F(CurrentProcessId, U32, 32)

// The details the helper reads, at B: alone (B = 0) or after the tool-help
// part (B = 36).
#define KINGLET_THREAD_DETAIL_FIELDS_AT(F, B)                                                      \
    F(RunState, U8, B + 0)                                                                         \
    F(WaitState, U8, B + 1)                                                                        \
    F(SuspendCount, U8, B + 2)                                                                     \
    F(InKernelMode, U8, B + 3)                                                                     \
    F(KernelThread, U32, B + 4)                                                                    \
    F(StackBase, U32, B + 8)                                                                       \
    F(StackSize, U32, B + 12)                                                                      \
    F(TlsPointer, U32, B + 16)                                                                     \
    F(SecureTlsPointer, U32, B + 20)                                                               \
    F(NonSecureTlsPointer, U32, B + 24)                                                            \
    F(LastError, U32, B + 28)                                                                      \
    F(StartAddress, U32, B + 32)                                                                   \
    F(KernelTimeMs, U32, B + 36)                                                                   \
    F(UserTimeMs, U32, B + 40)                                                                     \
    F(DetailTickMs, U32, B + 44)                                                                   \
    F(CpuPercent, U32, B + 48)                                                                     \
    F(CreationTime, FileTime, B + 52)                                                              \
    F(IsMainThread, U32, B + 60)                                                                   \
    F(StartModule, Text, B + 64, 260)

// The base 36 turns the detail offsets into record offsets: StartModule at B + 64 lands at 100,
// and its 260 UTF-16 units take 520 bytes, so the shared part ends at 620. If a detail field grows
// or shrinks, the context bases 620 and 584 and the declared record sizes have to move with it.
// Set keeps room for a NUL, so it stores at most 259 units of a module name.
#define KINGLET_THREAD_COMMON_FIELDS(F)                                                            \
    KINGLET_THREAD_TOOLHELP_FIELDS(F)                                                              \
    KINGLET_THREAD_DETAIL_FIELDS_AT(F, 36)

// Saved ARM registers: Psr, R0 to R12, Sp, Lr, Pc.
#define KINGLET_THREAD_ARM_CONTEXT_AT(F, B)                                                        \
    F(Psr, U32, B + 0)                                                                             \
    F(R0, U32, B + 4)                                                                              \
    F(R1, U32, B + 8)                                                                              \
    F(R2, U32, B + 12)                                                                             \
    F(R3, U32, B + 16)                                                                             \
    F(R4, U32, B + 20)                                                                             \
    F(R5, U32, B + 24)                                                                             \
    F(R6, U32, B + 28)                                                                             \
    F(R7, U32, B + 32)                                                                             \
    F(R8, U32, B + 36)                                                                             \
    F(R9, U32, B + 40)                                                                             \
    F(R10, U32, B + 44)                                                                            \
    F(R11, U32, B + 48)                                                                            \
    F(R12, U32, B + 52)                                                                            \
    F(Sp, U32, B + 56)                                                                             \
    F(Lr, U32, B + 60)                                                                             \
    F(Pc, U32, B + 64)

// Psr lands at 620 and Pc at 684, so the seventeen register words end at 688, the size declared
// for ThreadArm.
#define KINGLET_THREAD_ARM_FIELDS(F)                                                               \
    KINGLET_THREAD_COMMON_FIELDS(F)                                                                \
    KINGLET_THREAD_ARM_CONTEXT_AT(F, 620)

// The thread's detail area alone, as the helper fills it: the context follows
// the common details at 584.
#define KINGLET_THREAD_ARM_DETAIL_FIELDS(F)                                                        \
    KINGLET_THREAD_DETAIL_FIELDS_AT(F, 0)                                                          \
    KINGLET_THREAD_ARM_CONTEXT_AT(F, 584)

// Saved x86 registers. The first word is the context's flags word, which the
// thread list shows under the same "Psr" heading as the ARM status register.
#define KINGLET_THREAD_X86_CONTEXT_AT(F, B)                                                        \
    F(ContextFlags, U32, B + 0)                                                                    \
    F(Dr0, U32, B + 4)                                                                             \
    F(Dr1, U32, B + 8)                                                                             \
    F(Dr2, U32, B + 12)                                                                            \
    F(Dr3, U32, B + 16)                                                                            \
    F(Dr6, U32, B + 20)                                                                            \
    F(Dr7, U32, B + 24)                                                                            \
    F(FloatSave, Bytes, B + 28, 112)                                                               \
    F(SegGs, U32, B + 140)                                                                         \
    F(SegFs, U32, B + 144)                                                                         \
    F(SegEs, U32, B + 148)                                                                         \
    F(SegDs, U32, B + 152)                                                                         \
    F(Edi, U32, B + 156)                                                                           \
    F(Esi, U32, B + 160)                                                                           \
    F(Ebx, U32, B + 164)                                                                           \
    F(Edx, U32, B + 168)                                                                           \
    F(Ecx, U32, B + 172)                                                                           \
    F(Eax, U32, B + 176)                                                                           \
    F(Ebp, U32, B + 180)                                                                           \
    F(Eip, U32, B + 184)                                                                           \
    F(SegCs, U32, B + 188)                                                                         \
    F(EFlags, U32, B + 192)                                                                        \
    F(Esp, U32, B + 196)                                                                           \
    F(SegSs, U32, B + 200)

// ContextFlags lands at 620, FloatSave covers 648 to 759 as raw bytes, and SegSs at 820 closes the
// record at 824. From 620 on, the same offset means different things in the two flavours: 680 is
// Lr in an ARM record but lies inside FloatSave here. The view type must therefore match the
// architecture before any register is read.
#define KINGLET_THREAD_X86_FIELDS(F)                                                               \
    KINGLET_THREAD_COMMON_FIELDS(F)                                                                \
    KINGLET_THREAD_X86_CONTEXT_AT(F, 620)

// The thread's detail area alone, as the helper fills it: the context follows
// the common details at 584.
#define KINGLET_THREAD_X86_DETAIL_FIELDS(F)                                                        \
    KINGLET_THREAD_DETAIL_FIELDS_AT(F, 0)                                                          \
    KINGLET_THREAD_X86_CONTEXT_AT(F, 584)

// The part both flavours share; a view of it reads either flavour.
KINGLET_RECORD(ThreadCommon, 620, kFirstWordZero, KINGLET_THREAD_COMMON_FIELDS);
// A list of these advances 688 bytes per record, even when the records are read through
// ThreadCommonView, whose own kSize of 620 would put the next read in the register area. Only
// EntrySize is defined in the end record, so test IsEndOfList() before using the other getters.
KINGLET_RECORD(ThreadArm, 688, kFirstWordZero, KINGLET_THREAD_ARM_FIELDS);
// The list rules are those of ThreadArm with a step of 824 bytes, so the third record starts at
// 1648. The end marker and the first 620 bytes look alike in both flavours; the step has to come
// from the device architecture.
KINGLET_RECORD(ThreadX86, 824, kFirstWordZero, KINGLET_THREAD_X86_FIELDS);
// The common details take 584 bytes and the ARM context 68, which gives 652. The first word here
// is made of RunState, WaitState, SuspendCount and InKernelMode, not a size, so a zero in it must
// not count as an end of list; kNotListed makes IsEndOfList() return false without looking at the
// bytes.
KINGLET_RECORD(ThreadArmDetails, 652, kNotListed, KINGLET_THREAD_ARM_DETAIL_FIELDS);
// 584 bytes of details and 204 of x86 context give 788. Field names match those of ThreadX86 but
// offsets are 36 lower: Eip is at 768 here and at 804 in the full record.
KINGLET_RECORD(ThreadX86Details, 788, kNotListed, KINGLET_THREAD_X86_DETAIL_FIELDS);

// CurrentProcessId, the last tool-help word, starts at 32 and ends at 36.
// KINGLET_THREAD_COMMON_FIELDS spells the same 36 as a literal, so the two must change together.
inline constexpr uint32_t kThreadEntrySize = 36;
// Equal to ThreadCommonLayout::kSize. The register offsets come from the literal 620 in the
// flavour lists, so changing this constant alone moves no field.
inline constexpr uint32_t kThreadContextOffset = 620;
// Where the detail area starts in a thread record.
inline constexpr uint32_t kThreadDetailOffset = kThreadEntrySize;
// 36 + 652 = 688: a detail block placed at kThreadDetailOffset ends exactly where the record ends.
// If the two declarations drift apart, the build stops here.
static_assert(kThreadDetailOffset + ThreadArmDetailsLayout::kSize == ThreadArmLayout::kSize);
// 36 + 788 = 824. The x86 flavour needs its own check because its context is 136 bytes longer than
// the ARM one.
static_assert(kThreadDetailOffset + ThreadX86DetailsLayout::kSize == ThreadX86Layout::kSize);

// Processor architectures of the device information record that have a
// thread record flavour.
inline constexpr uint16_t kArchitectureX86 = 0;
// Both numbers are the Windows PROCESSOR_ARCHITECTURE values for Intel and ARM.
inline constexpr uint16_t kArchitectureArm = 5;

// The thread record size for a device architecture; 0 when it has none.
constexpr uint32_t ThreadRecordSize(uint16_t architecture) {
    // Because 0 means x86, a zero-initialised architecture yields 824 and not "none", so ask only
    // once the device's value is known.
    switch (architecture) {
    case kArchitectureX86:
        return ThreadX86Layout::kSize;
    case kArchitectureArm:
        return ThreadArmLayout::kSize;
    default:
        // Callers have to test for this 0 before using it as a step: a read position advanced by 0
        // would stay on the same record for ever.
        return 0;
    }
}

} // namespace kinglet::protocol
