// The kernel's snapshot service: what the tool-help library is built on. The
// kernel copies its lists into one block of device memory in the caller's slot;
// tool-help reads the entries from there.
// Implemented by: emulator/core (from the kernel's objects in emulated memory).
#pragma once

#include "ceapi/types.h"

#include <cstdint>

namespace ceapi {

inline constexpr uint32_t kSnapshotSignature = 0x534E4854; // "THNS"

struct SnapshotList {
    uint32_t count;
    uint32_t offset; // from the block's start; entries follow one another
    uint32_t cursor; // free for the reader (tool-help keeps its position here)
};

// The block starts with this header; entries are in the tool-help layouts of
// ceapi/toolhelp.h (ProcessEntry, ThreadEntry, ModuleEntry, HeapList,
// HeapEntry), each with its size field set. Heap entries of every listed heap
// follow one another, heap by heap.
struct SnapshotHeader {
    uint32_t signature;
    uint32_t flags;
    uint32_t processId;
    uint32_t totalSize;
    SnapshotList processes;
    SnapshotList threads;
    SnapshotList modules;
    SnapshotList heapLists;
    SnapshotList heapEntries;
};
static_assert(sizeof(SnapshotHeader) == 76);

} // namespace ceapi

// Takes a snapshot of the kinds in flags (the kSnap* flags of ceapi/toolhelp.h)
// for the process (0: the caller's; threads are always those of every process;
// kSnapAllModules: modules of every process). Returns the block's device
// address in the caller's slot, 0 on failure (6 unknown process, 8 no room).
CEAPI ceapi::Address CeTakeKernelSnapshot(uint32_t flags, uint32_t processId);
// Releases a block; nonzero on success, 6 when the address is no snapshot.
CEAPI int CeReleaseKernelSnapshot(ceapi::Address snapshot);
