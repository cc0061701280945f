// Module records of CMD_LIST_MODULES.
#pragma once

#include "kinglet/protocol/record.h"

namespace kinglet::protocol {

// Describes a module record as two adjoining parts: the tool-help entry and the details the helper
// reads. The detail list takes its base offset as a parameter, so one definition serves both the
// helper's stand-alone output and the tail of the full record. That keeps the two forms identical
// byte for byte, and a filled detail area can be placed behind the tool-help part unchanged. The
// constants and the assertion at the end tie the sizes of the parts together.
#define KINGLET_MODULE_TOOLHELP_FIELDS(F)                                                          \
    F(EntrySize, U32, 0)                                                                           \
    F(ModuleId, U32, 4)                                                                            \
    F(ProcessId, U32, 8)                                                                           \
    F(GlobalUsage, U32, 12)                                                                        \
    F(ProcessUsage, U32, 16)                                                                       \
    F(LoadAddress, U32, 20)                                                                        \
    F(ImageSize, U32, 24)                                                                          \
    F(ModuleHandle, U32, 28)                                                                       \
    F(ModuleName, Text, 32, 260)                                                                   \
    F(ExePath, Text, 552, 260)                                                                     \
    F(Flags, U32, 1072)

// The details the helper reads, at B: alone (B = 0) or after the tool-help
// part (B = 1076).
#define KINGLET_MODULE_DETAIL_FIELDS_AT(F, B)                                                      \
    F(HasDebugZones, U32, B + 0)                                                                   \
    F(EntryPoint, U32, B + 4)                                                                      \
    F(SectionCount, U16, B + 8)                                                                    \
    F(OsVersion, U16, B + 10)                                                                      \
    F(MaxStackSize, U32, B + 12)                                                                   \
    F(PreferredBase, U32, B + 16)                                                                  \
    F(VirtualSize, U32, B + 20)                                                                    \
    F(Section14Rva, U32, B + 24)                                                                   \
    F(Section14Size, U32, B + 28)                                                                  \
    F(TimeStamp, U32, B + 32)                                                                      \
    F(FileType, U8, B + 36)                                                                        \
    F(ObjectStoreImage, U8, B + 37)                                                                \
    F(PagingMode, U16, B + 38)                                                                     \
    F(FullPath, Text, B + 40, 259)                                                                 \
    F(Terminator, U16, B + 558)
// KINGLET_RECORD is given lists that take only F, so this wrapper fixes the base at 0 for the
// helper's own output.
#define KINGLET_MODULE_DETAIL_FIELDS(F) KINGLET_MODULE_DETAIL_FIELDS_AT(F, 0)

// Both parts land in one record, so a field name may occur in only one of them.
#define KINGLET_MODULE_FIELDS(F)                                                                   \
    KINGLET_MODULE_TOOLHELP_FIELDS(F)                                                              \
    KINGLET_MODULE_DETAIL_FIELDS_AT(F, 1076)

// The last field, Terminator, sits at 1076 + 558 = 1634 and takes 2 bytes, giving 1636.
KINGLET_RECORD(Module, 1636, kFirstWordZero, KINGLET_MODULE_FIELDS);
// FullPath holds 259 units, 518 bytes from offset 40, and Terminator fills the 260th unit at 558.
KINGLET_RECORD(ModuleDetails, 560, kNotListed, KINGLET_MODULE_DETAIL_FIELDS);

// Flags at 1072 plus its 4 bytes ends the tool-help part here.
inline constexpr uint32_t kModuleEntrySize = 1076;
// Must equal the base passed in KINGLET_MODULE_FIELDS; FullPath, at 40 in the details, is at 1116
// in the full record.
inline constexpr uint32_t kModuleDetailOffset = 1076;

} // namespace kinglet::protocol

namespace kinglet::protocol {
// 1076 + 560 = 1636. Only the sizes are compared here, so two fields swapped inside a part would
// not be noticed by this check.
static_assert(kModuleDetailOffset + ModuleDetailsLayout::kSize == ModuleLayout::kSize);
} // namespace kinglet::protocol
