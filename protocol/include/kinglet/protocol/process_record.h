// Process records of CMD_LIST_PROCESSES and the module-user entries of
// CMD_LIST_MODULE_USERS, which are the tool-help part of a process record.
#pragma once

#include "kinglet/protocol/record.h"

namespace kinglet::protocol {

// The tool-help process entry, as the platform's library fills it.
#define KINGLET_PROCESS_TOOLHELP_FIELDS(F) \
    F(EntrySize, U32, 0)                   \
    F(UsageCount, U32, 4)                  \
    F(ProcessId, U32, 8)                   \
    F(DefaultHeapId, U32, 12)              \
    F(ModuleId, U32, 16)                   \
    F(ThreadCount, U32, 20)                \
    F(ParentProcessId, U32, 24)            \
    F(BasePriority, I32, 28)               \
    F(Flags, U32, 32)                      \
    F(ExeFile, Text, 36, 260)              \
    F(MemoryBase, U32, 556)                \
    F(AccessKey, U32, 560)

// Tool-help part followed by the details the helper reads from the kernel.
#define KINGLET_PROCESS_FIELDS(F)       \
    KINGLET_PROCESS_TOOLHELP_FIELDS(F)  \
    F(SlotNumber, U8, 564)              \
    F(HasDebugZones, U8, 565)           \
    F(DebugActive, U8, 566)             \
    F(TrustLevel, U8, 567)              \
    F(KernelProcess, U32, 568)          \
    F(ImageBase, U32, 572)              \
    F(ImageSize, U32, 576)              \
    F(MainThreadId, U32, 580)           \
    F(CpuTimeMs, U32, 584)              \
    F(DetailTickMs, U32, 588)           \
    F(CpuPercent, U32, 592)             \
    F(TlsInUseLow, U32, 596)            \
    F(TlsInUseHigh, U32, 600)           \
    F(SectionCount, U16, 604)           \
    F(ImageOsVersion, U16, 606)         \
    F(MaxStackSize, U32, 608)           \
    F(ImageVirtualBase, U32, 612)       \
    F(ImageVirtualSize, U32, 616)       \
    F(Section14Rva, U32, 620)           \
    F(Section14Size, U32, 624)          \
    F(ImageTimeStamp, U32, 628)         \
    F(ImageFileType, U8, 632)           \
    F(ObjectStoreImage, U8, 633)        \
    F(PagingMode, U16, 634)             \
    F(PathArea, Text, 636, 260)

KINGLET_RECORD(Process, 1156, kFirstWordZero, KINGLET_PROCESS_FIELDS);
KINGLET_RECORD(ModuleUser, 564, kFirstWordZero, KINGLET_PROCESS_TOOLHELP_FIELDS);

// The value of EntrySize in a process record and in a module-user entry.
inline constexpr uint32_t kProcessEntrySize = 564;
// Offset of the helper's detail area (all zero when the helper is missing).
inline constexpr uint32_t kProcessDetailOffset = 564;

}  // namespace kinglet::protocol
