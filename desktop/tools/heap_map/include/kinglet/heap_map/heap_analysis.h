// The heaps of one process as the heap map shows them: the process's heap
// block records grouped by heap, each heap's blocks in address order and laid
// end to end from the heap's first block (gaps between blocks do not count).
#pragma once

#include "kinglet/protocol/heap_record.h"

#include <cstdint>
#include <map>
#include <span>
#include <vector>

namespace kinglet::heap_map {

// A heap of the picture is measured in units of this many bytes.
inline constexpr uint32_t kBytesPerUnit = 16;

struct HeapBlock {
    protocol::HeapBlockRecord record;
    uint32_t layoutPosition = 0; // where the block starts in the laid-out heap

    uint32_t Address() const { return record.view().BlockAddress(); }
    uint32_t Size() const { return record.view().BlockSize(); }
    bool IsFree() const { return (record.view().Flags() & protocol::kHeapBlockFree) != 0; }
};

using HeapBlocks = std::vector<HeapBlock>; // in ascending address order, one per address

struct HeapInfo {
    uint32_t heapId = 0;
    HeapBlocks blocks;
    uint32_t base = 0;     // address of the first block
    uint32_t capacity = 0; // sum of all block sizes
    uint32_t free = 0;     // sum of the sizes of free blocks
};

using Heaps = std::map<uint32_t, HeapInfo>; // by heap id

// Groups the records by heap (a later record of the same heap and address
// replaces an earlier one), then sums and lays out every heap.
Heaps AnalyseHeapBlocks(std::span<const protocol::HeapBlockRecord> records);

// Capacity, free space and layout positions of one heap from its blocks.
void LayOutHeap(HeapInfo& heap);

} // namespace kinglet::heap_map
