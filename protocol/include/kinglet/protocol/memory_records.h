// Memory and file records: regions (CMD_QUERY_REGION and inside the memory
// map), memory map records (CMD_MAP_MEMORY), module information and module
// names (CMD_GET_MODULE_INFO, CMD_GET_MODULE_NAME), file information
// (CMD_GET_FILE_INFO) and find records (CMD_FIND_FILES).
#pragma once

#include "kinglet/protocol/record.h"

namespace kinglet::protocol {

// Region summary form: one allocation (asked with bit 0 of the address clear).
#define KINGLET_REGION_SUMMARY_FIELDS(F)                                                           \
    F(AllocationBase, U32, 0)                                                                      \
    F(AllocationProtect, U32, 4)                                                                   \
    F(RegionSize, U32, 8)                                                                          \
    F(RegionType, U32, 12)                                                                         \
    F(BlockCount, U32, 16)                                                                         \
    F(GuardBlockCount, U32, 20)                                                                    \
    F(IsThreadStack, U32, 24)

// Region block form: one run of pages of equal state and protection.
#define KINGLET_REGION_BLOCK_FIELDS(F)                                                             \
    F(BlockBase, U32, 0)                                                                           \
    F(Protect, U32, 4)                                                                             \
    F(BlockSize, U32, 8)                                                                           \
    F(BlockType, U32, 12)                                                                          \
    F(Zero, Bytes, 16, 12)

KINGLET_RECORD(RegionSummary, 28, kNotListed, KINGLET_REGION_SUMMARY_FIELDS);
KINGLET_RECORD(RegionBlock, 28, kNotListed, KINGLET_REGION_BLOCK_FIELDS);

// Asked-for address bit that selects the block form.
inline constexpr uint32_t kRegionBlockDetail = 1;

// Region types.
inline constexpr uint32_t kMemFree = 0x10000;
inline constexpr uint32_t kMemPrivate = 0x20000;
inline constexpr uint32_t kMemMapped = 0x40000;
inline constexpr uint32_t kMemImage = 0x1000000;
inline constexpr uint32_t kMemReserved = 0x2000; // type of a reserved block

// Page protection: the low byte is one access value, the rest modifiers.
inline constexpr uint32_t kPageNoAccess = 0x01;
inline constexpr uint32_t kPageReadOnly = 0x02;
inline constexpr uint32_t kPageReadWrite = 0x04;
inline constexpr uint32_t kPageWriteCopy = 0x08;
inline constexpr uint32_t kPageExecute = 0x10;
inline constexpr uint32_t kPageExecuteRead = 0x20;
inline constexpr uint32_t kPageExecuteReadWrite = 0x40;
inline constexpr uint32_t kPageExecuteWriteCopy = 0x80;
inline constexpr uint32_t kPageGuard = 0x100;
inline constexpr uint32_t kPageNoCache = 0x200;
inline constexpr uint32_t kPageWriteCombine = 0x400;

// PageCount is sent as 0; the memory list shows it in its "PFNs" column.
#define KINGLET_MEMORY_FIELDS(F)                                                                   \
    F(Region, Bytes, 0, 28)                                                                        \
    F(PageCount, U32, 28)                                                                          \
    F(Description, Text, 32, 260)

// The memory map ends with a record whose first u32 is 0xFFFFFFFE.
inline constexpr uint32_t kMemoryMapEnd = 0xFFFFFFFE;
KINGLET_RECORD(Memory, 552, (EndMarker{0, kMemoryMapEnd}), KINGLET_MEMORY_FIELDS);

// A memory map record is a block record when bit 0 of its base is set.
inline bool IsBlockRecord(const MemoryView& record) {
    return (LoadLE<uint32_t>(record.data()) & 1) != 0;
}
inline RegionSummaryView SummaryOf(const MemoryView& record) {
    return RegionSummaryView(record.data());
}
inline RegionBlockView BlockOf(const MemoryView& record) {
    return RegionBlockView(record.data());
}

#define KINGLET_FILE_INFO_FIELDS(F)                                                                \
    F(CreationTime, FileTime, 0)                                                                   \
    F(LastAccessTime, FileTime, 8)                                                                 \
    F(LastWriteTime, FileTime, 16)                                                                 \
    F(SizeHigh, U32, 24)                                                                           \
    F(SizeLow, U32, 28)

KINGLET_RECORD(FileInfo, 32, kNotListed, KINGLET_FILE_INFO_FIELDS);

#define KINGLET_MODULE_INFO_FIELDS(F)                                                              \
    F(BaseAddress, U32, 0)                                                                         \
    F(ImageSize, U32, 4)                                                                           \
    F(File, Bytes, 8, 32)                                                                          \
    F(FileName, Text, 40, 260)

KINGLET_RECORD(ModuleInfo, 560, kNotListed, KINGLET_MODULE_INFO_FIELDS);

inline FileInfoView FileInfoOf(const ModuleInfoView& info) {
    return FileInfoView(info.File().data());
}

#define KINGLET_MODULE_NAME_FIELDS(F) F(Name, Text, 0, 260)

KINGLET_RECORD(ModuleName, 520, kNotListed, KINGLET_MODULE_NAME_FIELDS);

#define KINGLET_FIND_FIELDS(F)                                                                     \
    F(Attributes, U32, 0)                                                                          \
    F(CreationTime, FileTime, 4)                                                                   \
    F(LastAccessTime, FileTime, 12)                                                                \
    F(LastWriteTime, FileTime, 20)                                                                 \
    F(SizeHigh, U32, 28)                                                                           \
    F(SizeLow, U32, 32)                                                                            \
    F(ObjectStoreId, U32, 36)                                                                      \
    F(FullPath, Text, 40, 260)

// The find list ends with an all-zero record, recognised by the first two
// units of its path (an entry always has a path; its attributes may be 0).
KINGLET_RECORD(Find, 560, (EndMarker{40, 0}), KINGLET_FIND_FIELDS);

inline constexpr uint32_t kFileAttributeDirectory = 0x10;

// Bits of CMD_FIND_FILES' param.
inline constexpr uint32_t kFindRecursive = 1;
inline constexpr uint32_t kFindNames = 2;
inline constexpr uint32_t kFindFolders = 4;
inline constexpr uint32_t kFindDeviceNames = 8;

// The physical page list of CMD_GET_PHYSICAL_PAGES holds at most this many.
inline constexpr uint32_t kMaxPhysicalPages = 100;

} // namespace kinglet::protocol
