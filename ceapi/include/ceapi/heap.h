// Heaps of the calling process, and heap compaction.
// Implemented by: emulator/core (heaps are the kernel's heap records in the
// process's slot; tool-help lists them).
#pragma once

#include "ceapi/types.h"

#include <cstdint>

namespace ceapi {
inline constexpr uint32_t kHeapZeroMemory = 0x00000008;
inline constexpr uint32_t kLocalZeroInit = 0x0040;

// Shapes of the core library's exports that device code looks up by name
// (GetProcAddressW on "coredll.dll").
using HeapCompactRoutine = uint32_t (*)(Handle heap, uint32_t flags);
using CompactAllHeapsRoutine = void (*)();
} // namespace ceapi

// The process's default heap.
CEAPI ceapi::Handle GetProcessHeap();
// A further heap of the calling process; 0 on failure.
CEAPI ceapi::Handle HeapCreate(uint32_t options, uint32_t initialSize, uint32_t maximumSize);
CEAPI int HeapDestroy(ceapi::Handle heap);
// A block of the heap at a device address; 0 (error 8) when there is no room,
// 6 for a heap that is not the caller's.
CEAPI ceapi::Address HeapAlloc(ceapi::Handle heap, uint32_t flags, uint32_t bytes);
CEAPI int HeapFree(ceapi::Handle heap, uint32_t flags, ceapi::Address block);
// Coalesces the free blocks of a heap of any process (heap ids from tool-help)
// and returns the size of its largest free block; 0 with error 6 for an
// unknown heap.
CEAPI uint32_t HeapCompact(ceapi::Handle heap, uint32_t flags);
// Compacts every heap of every process. The core library exports it only on
// OS 5 devices: look it up with GetProcAddressW on "coredll.dll"; called
// directly on an OS 4 device it does nothing and sets error 120.
CEAPI void CompactAllHeaps();

// Blocks of the default heap (the platform's local memory calls).
CEAPI ceapi::Address LocalAlloc(uint32_t flags, uint32_t bytes);
// 0 on success, else the block back (error 6).
CEAPI ceapi::Address LocalFree(ceapi::Address block);
