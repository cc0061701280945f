// Process records of CMD_LIST_PROCESSES and the module-user entries of
// CMD_LIST_MODULE_USERS, which are the tool-help part of a process record.
#pragma once

#include "kinglet/protocol/record.h"

namespace kinglet::protocol {

// The tool-help process entry, as the platform's library fills it.
#define KINGLET_PROCESS_TOOLHELP_FIELDS(F)                                                         \
    F(EntrySize, U32, 0)                                                                           \
    F(UsageCount, U32, 4)                                                                          \
    F(ProcessId, U32, 8)                                                                           \
    F(DefaultHeapId, U32, 12)                                                                      \
    F(ModuleId, U32, 16)                                                                           \
    F(ThreadCount, U32, 20)                                                                        \
    F(ParentProcessId, U32, 24)                                                                    \
    F(BasePriority, I32, 28)                                                                       \
    F(Flags, U32, 32)                                                                              \
    F(ExeFile, Text, 36, 260)                                                                      \
    F(MemoryBase, U32, 556)                                                                        \
    F(AccessKey, U32, 560)

// The details the helper reads from the kernel, at B: the helper fills them
// alone (B = 0) and the agent sends them after the tool-help part (B = 564).
#define KINGLET_PROCESS_DETAIL_FIELDS_AT(F, B)                                                     \
    F(SlotNumber, U8, B + 0)                                                                       \
    F(HasDebugZones, U8, B + 1)                                                                    \
    F(DebugActive, U8, B + 2)                                                                      \
    F(TrustLevel, U8, B + 3)                                                                       \
    F(KernelProcess, U32, B + 4)                                                                   \
    F(ImageBase, U32, B + 8)                                                                       \
    F(ImageSize, U32, B + 12)                                                                      \
    F(MainThreadId, U32, B + 16)                                                                   \
    F(CpuTimeMs, U32, B + 20)                                                                      \
    F(DetailTickMs, U32, B + 24)                                                                   \
    F(CpuPercent, U32, B + 28)                                                                     \
    F(TlsInUseLow, U32, B + 32)                                                                    \
    F(TlsInUseHigh, U32, B + 36)                                                                   \
    F(SectionCount, U16, B + 40)                                                                   \
    F(ImageOsVersion, U16, B + 42)                                                                 \
    F(MaxStackSize, U32, B + 44)                                                                   \
    F(ImageVirtualBase, U32, B + 48)                                                               \
    F(ImageVirtualSize, U32, B + 52)                                                               \
    F(Section14Rva, U32, B + 56)                                                                   \
    F(Section14Size, U32, B + 60)                                                                  \
    F(ImageTimeStamp, U32, B + 64)                                                                 \
    F(ImageFileType, U8, B + 68)                                                                   \
    F(ObjectStoreImage, U8, B + 69)                                                                \
    F(PagingMode, U16, B + 70)                                                                     \
    F(PathArea, Text, B + 72, 260)
// Fixes the base at 0 for the form the helper fills, since KINGLET_RECORD is given lists that take
// only F. Any change to the shared detail list alters this form and the full process record
// together, so the helper and the agent must be built from the same definition.
#define KINGLET_PROCESS_DETAIL_FIELDS(F) KINGLET_PROCESS_DETAIL_FIELDS_AT(F, 0)

// Tool-help part followed by the details.
#define KINGLET_PROCESS_FIELDS(F)                                                                  \
    KINGLET_PROCESS_TOOLHELP_FIELDS(F)                                                             \
    KINGLET_PROCESS_DETAIL_FIELDS_AT(F, 564)

// PathArea starts at 564 + 72 = 636 and its 260 units take 520 bytes, which gives 1156. A zero
// EntrySize ends the list, so it must be set in every real record. EntrySize holds 564, the
// tool-help length, not 1156, so it cannot be used as the distance from one process record to the
// next.
KINGLET_RECORD(Process, 1156, kFirstWordZero, KINGLET_PROCESS_FIELDS);
// Uses the same tool-help list as the process record, so each field has the same offset in both:
// ExeFile starts at 36 and its 520 bytes end at 556, where MemoryBase begins. AccessKey at 560
// closes the entry at 564. Entries follow each other at that distance, and a zero EntrySize ends
// the list.
KINGLET_RECORD(ModuleUser, 564, kFirstWordZero, KINGLET_PROCESS_TOOLHELP_FIELDS);
// This is the output of the helper's GetProcessDetails, one record for each call, so it needs no
// end marker. The path area at 72 plus 520 bytes gives 592, and kProcessDetailsSize takes its
// value from here; a caller's buffer must be at least that large.
KINGLET_RECORD(ProcessDetails, 592, kNotListed, KINGLET_PROCESS_DETAIL_FIELDS);

// The value of EntrySize in a process record and in a module-user entry.
inline constexpr uint32_t kProcessEntrySize = 564;
// Offset of the helper's detail area (all zero when the helper is missing).
inline constexpr uint32_t kProcessDetailOffset = 564;

} // namespace kinglet::protocol

namespace kinglet::protocol {
// 564 + 592 = 1156: the helper's area must exactly fill the rest of the process record. If the
// detail list grows, the ProcessDetails and Process sizes have to change together. The offset 564
// is also written as a literal in KINGLET_PROCESS_FIELDS, so keep that in step with
// kProcessDetailOffset.
static_assert(kProcessDetailOffset + ProcessDetailsLayout::kSize == ProcessLayout::kSize);
} // namespace kinglet::protocol
