// Thread records of CMD_LIST_THREADS, in the two flavours the desktop accepts:
// 688 bytes with the ARM register set and 824 bytes with the x86 one. Both
// share the first 620 bytes.
#pragma once

#include "kinglet/protocol/record.h"

namespace kinglet::protocol {

#define KINGLET_THREAD_COMMON_FIELDS(F) \
    F(EntrySize, U32, 0)                \
    F(UsageCount, U32, 4)               \
    F(ThreadId, U32, 8)                 \
    F(OwnerProcessId, U32, 12)          \
    F(BasePriority, I32, 16)            \
    F(DeltaPriority, I32, 20)           \
    F(Flags, U32, 24)                   \
    F(AccessKey, U32, 28)               \
    F(CurrentProcessId, U32, 32)        \
    F(RunState, U8, 36)                 \
    F(WaitState, U8, 37)                \
    F(SuspendCount, U8, 38)             \
    F(InKernelMode, U8, 39)             \
    F(KernelThread, U32, 40)            \
    F(StackBase, U32, 44)               \
    F(StackSize, U32, 48)               \
    F(TlsPointer, U32, 52)              \
    F(SecureTlsPointer, U32, 56)        \
    F(NonSecureTlsPointer, U32, 60)     \
    F(LastError, U32, 64)               \
    F(StartAddress, U32, 68)            \
    F(KernelTimeMs, U32, 72)            \
    F(UserTimeMs, U32, 76)              \
    F(DetailTickMs, U32, 80)            \
    F(CpuPercent, U32, 84)              \
    F(CreationTime, FileTime, 88)       \
    F(IsMainThread, U32, 96)            \
    F(StartModule, Text, 100, 260)

// Saved ARM registers: Psr, R0 to R12, Sp, Lr, Pc.
#define KINGLET_THREAD_ARM_FIELDS(F)  \
    KINGLET_THREAD_COMMON_FIELDS(F)   \
    F(Psr, U32, 620)                  \
    F(R0, U32, 624)                   \
    F(R1, U32, 628)                   \
    F(R2, U32, 632)                   \
    F(R3, U32, 636)                   \
    F(R4, U32, 640)                   \
    F(R5, U32, 644)                   \
    F(R6, U32, 648)                   \
    F(R7, U32, 652)                   \
    F(R8, U32, 656)                   \
    F(R9, U32, 660)                   \
    F(R10, U32, 664)                  \
    F(R11, U32, 668)                  \
    F(R12, U32, 672)                  \
    F(Sp, U32, 676)                   \
    F(Lr, U32, 680)                   \
    F(Pc, U32, 684)

// Saved x86 registers. The first word is the context's flags word, which the
// thread list shows under the same "Psr" heading as the ARM status register.
#define KINGLET_THREAD_X86_FIELDS(F)  \
    KINGLET_THREAD_COMMON_FIELDS(F)   \
    F(ContextFlags, U32, 620)         \
    F(Dr0, U32, 624)                  \
    F(Dr1, U32, 628)                  \
    F(Dr2, U32, 632)                  \
    F(Dr3, U32, 636)                  \
    F(Dr6, U32, 640)                  \
    F(Dr7, U32, 644)                  \
    F(FloatSave, Bytes, 648, 112)     \
    F(SegGs, U32, 760)                \
    F(SegFs, U32, 764)                \
    F(SegEs, U32, 768)                \
    F(SegDs, U32, 772)                \
    F(Edi, U32, 776)                  \
    F(Esi, U32, 780)                  \
    F(Ebx, U32, 784)                  \
    F(Edx, U32, 788)                  \
    F(Ecx, U32, 792)                  \
    F(Eax, U32, 796)                  \
    F(Ebp, U32, 800)                  \
    F(Eip, U32, 804)                  \
    F(SegCs, U32, 808)                \
    F(EFlags, U32, 812)               \
    F(Esp, U32, 816)                  \
    F(SegSs, U32, 820)

// The part both flavours share; a view of it reads either flavour.
KINGLET_RECORD(ThreadCommon, 620, kFirstWordZero, KINGLET_THREAD_COMMON_FIELDS);
KINGLET_RECORD(ThreadArm, 688, kFirstWordZero, KINGLET_THREAD_ARM_FIELDS);
KINGLET_RECORD(ThreadX86, 824, kFirstWordZero, KINGLET_THREAD_X86_FIELDS);

inline constexpr uint32_t kThreadEntrySize = 36;
inline constexpr uint32_t kThreadContextOffset = 620;

// Processor architectures of the device information record that have a
// thread record flavour.
inline constexpr uint16_t kArchitectureX86 = 0;
inline constexpr uint16_t kArchitectureArm = 5;

// The thread record size for a device architecture; 0 when it has none.
constexpr uint32_t ThreadRecordSize(uint16_t architecture) {
    switch (architecture) {
    case kArchitectureX86:
        return ThreadX86Layout::kSize;
    case kArchitectureArm:
        return ThreadArmLayout::kSize;
    default:
        return 0;
    }
}

}  // namespace kinglet::protocol
