#pragma once

#include <cstdint>

// The list requests of the kinds and the sizes of their records.
namespace kinglet::lists {

inline constexpr uint32_t kListProcesses = 0x00020001;
inline constexpr uint32_t kListThreads = 0x00030001;
inline constexpr uint32_t kListHandles = 0x00040001;
inline constexpr uint32_t kListModules = 0x00050001;
inline constexpr uint32_t kListWindows = 0x00060001;
inline constexpr uint32_t kListHeapBlocks = 0x00070001;
inline constexpr uint32_t kMapMemory = 0x00080001;

inline constexpr size_t kProcessRecordSize = 1156;
inline constexpr size_t kArmThreadRecordSize = 688;
inline constexpr size_t kX86ThreadRecordSize = 824;
inline constexpr size_t kModuleRecordSize = 1636;
inline constexpr size_t kHandleRecordSize = 1168;
inline constexpr size_t kWindowRecordSize = 1152;
inline constexpr size_t kHeapBlockRecordSize = 36;
inline constexpr size_t kMemoryRecordSize = 552;
inline constexpr uint32_t kMemoryMapEnd = 0xFFFFFFFE;

} // namespace kinglet::lists
