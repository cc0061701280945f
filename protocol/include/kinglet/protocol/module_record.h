// Module records of CMD_LIST_MODULES.
#pragma once

#include "kinglet/protocol/record.h"

namespace kinglet::protocol {

#define KINGLET_MODULE_FIELDS(F)     \
    F(EntrySize, U32, 0)             \
    F(ModuleId, U32, 4)              \
    F(ProcessId, U32, 8)             \
    F(GlobalUsage, U32, 12)          \
    F(ProcessUsage, U32, 16)         \
    F(LoadAddress, U32, 20)          \
    F(ImageSize, U32, 24)            \
    F(ModuleHandle, U32, 28)         \
    F(ModuleName, Text, 32, 260)     \
    F(ExePath, Text, 552, 260)       \
    F(Flags, U32, 1072)              \
    F(HasDebugZones, U32, 1076)      \
    F(EntryPoint, U32, 1080)         \
    F(SectionCount, U16, 1084)       \
    F(OsVersion, U16, 1086)          \
    F(MaxStackSize, U32, 1088)       \
    F(PreferredBase, U32, 1092)      \
    F(VirtualSize, U32, 1096)        \
    F(Section14Rva, U32, 1100)       \
    F(Section14Size, U32, 1104)      \
    F(TimeStamp, U32, 1108)          \
    F(FileType, U8, 1112)            \
    F(ObjectStoreImage, U8, 1113)    \
    F(PagingMode, U16, 1114)         \
    F(FullPath, Text, 1116, 259)     \
    F(Terminator, U16, 1634)

KINGLET_RECORD(Module, 1636, kFirstWordZero, KINGLET_MODULE_FIELDS);

inline constexpr uint32_t kModuleEntrySize = 1076;
inline constexpr uint32_t kModuleDetailOffset = 1076;

}  // namespace kinglet::protocol
