/*
 * Groups a flat run of heap block records into heaps keyed by heap id, then puts each heap's
 * blocks in address order and lays them out end to end. The layout also sums the heap's capacity
 * and free bytes and takes its base from the first block, so it has to come after the sort.
 */
#include "kinglet/heap_map/heap_analysis.h"

#include <algorithm>

namespace kinglet::heap_map {

namespace {

// Address order; of several records of one address the last one stays.
void SortByAddress(HeapBlocks& blocks) {
    const auto byAddress = [](const HeapBlock& a, const HeapBlock& b) {
        return a.Address() < b.Address();
    };
    if (!std::is_sorted(blocks.begin(), blocks.end(), byAddress)) {
        // The sort must be stable: records of one address keep their arrival order, so the loop
        // below ends with the one received last.
        std::stable_sort(blocks.begin(), blocks.end(), byAddress);
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (kept != 0 && blocks[kept - 1].Address() == blocks[i].Address()) {
            blocks[kept - 1] = blocks[i];
        } else {
            blocks[kept++] = blocks[i];
        }
    }
    blocks.resize(kept);
}

} // namespace

Heaps AnalyseHeapBlocks(std::span<const protocol::HeapBlockRecord> records) {
    Heaps heaps;
    std::map<uint32_t, std::size_t> counts;
    for (const protocol::HeapBlockRecord& record : records) {
        ++counts[record.view().HeapId()];
    }
    for (const auto& [heapId, count] : counts) {
        heaps[heapId].blocks.reserve(count);
    }
    HeapInfo* heap = nullptr;
    for (const protocol::HeapBlockRecord& record : records) {
        // Blocks of one heap usually arrive together.
        const uint32_t heapId = record.view().HeapId();
        // The counting loop has already created every heap, so this lookup inserts nothing.
        if (heap == nullptr || heap->heapId != heapId) {
            heap = &heaps[heapId];
            heap->heapId = heapId;
        }
        heap->blocks.push_back({record, 0});
    }
    for (auto& [id, each] : heaps) {
        SortByAddress(each.blocks);
        LayOutHeap(each);
    }
    return heaps;
}

void LayOutHeap(HeapInfo& heap) {
    heap.capacity = 0;
    heap.free = 0;
    const HeapBlock* previous = nullptr;
    for (HeapBlock& block : heap.blocks) {
        heap.capacity += block.Size();
        if (block.IsFree()) {
            heap.free += block.Size();
        }
        if (previous == nullptr) {
            block.layoutPosition = block.Address();
            heap.base = block.Address();
        } else {
            // Holes in memory vanish here: a block at 0x2200 that follows 0x10 bytes laid out at
            // 0x2100 gets position 0x2110.
            block.layoutPosition = previous->layoutPosition + previous->Size();
        }
        previous = &block;
    }
}

} // namespace kinglet::heap_map
