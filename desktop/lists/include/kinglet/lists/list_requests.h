/*
 * Gives the list kinds short local names for the protocol's list commands, record sizes and
 * end-of-map value. Each one is a compile-time alias with no number of its own, so a change in the
 * protocol catalogue reaches them on the next build.
 */
#pragma once

#include <kinglet/protocol/command_catalogue.h>

// The list requests of the kinds and the sizes of their records, as the wire
// protocol declares them.
namespace kinglet::lists {

inline constexpr uint32_t kListProcesses = protocol::CMD_LIST_PROCESSES;
inline constexpr uint32_t kListThreads = protocol::CMD_LIST_THREADS;
inline constexpr uint32_t kListHandles = protocol::CMD_LIST_HANDLES;
inline constexpr uint32_t kListModules = protocol::CMD_LIST_MODULES;
inline constexpr uint32_t kListWindows = protocol::CMD_LIST_WINDOWS;
inline constexpr uint32_t kListHeapBlocks = protocol::CMD_LIST_HEAP_BLOCKS;
inline constexpr uint32_t kMapMemory = protocol::CMD_MAP_MEMORY;

inline constexpr size_t kProcessRecordSize = protocol::ProcessLayout::kSize;
// Threads have two record sizes because the record depends on the device's processor. The thread
// store keeps the x86 size for both, so a size used for reading the wire need not be the stored
// size.
inline constexpr size_t kArmThreadRecordSize = protocol::ThreadArmLayout::kSize;
inline constexpr size_t kX86ThreadRecordSize = protocol::ThreadX86Layout::kSize;
inline constexpr size_t kModuleRecordSize = protocol::ModuleLayout::kSize;
inline constexpr size_t kHandleRecordSize = protocol::HandleLayout::kSize;
inline constexpr size_t kWindowRecordSize = protocol::WindowLayout::kSize;
inline constexpr size_t kHeapBlockRecordSize = protocol::HeapBlockLayout::kSize;
inline constexpr size_t kMemoryRecordSize = protocol::MemoryLayout::kSize;
inline constexpr uint32_t kMemoryMapEnd = protocol::kMemoryMapEnd;

} // namespace kinglet::lists
