// Heap block records for the heap map's tests.
#pragma once

#include "kinglet/protocol/heap_record.h"

#include <cstdint>
#include <vector>

namespace kinglet::heap_map::testing {

// One block as a test writes it; specs that name no heap all land in heap 1.
struct BlockSpec {
    uint32_t address;
    uint32_t size;
    bool free;
    uint32_t heapId = 1;
};

inline protocol::HeapBlockRecord MakeBlock(const BlockSpec& spec) {
    protocol::HeapBlockRecord record;
    protocol::HeapBlockRef ref = record.ref();
    ref.SetEntrySize(protocol::HeapBlockLayout::kSize);
    ref.SetBlockAddress(spec.address);
    ref.SetBlockSize(spec.size);
    ref.SetFlags(spec.free ? protocol::kHeapBlockFree : protocol::kHeapBlockFixed);
    // The same for every record, whatever process a test fetches it for; the analysis groups by
    // heap id alone.
    ref.SetProcessId(0x42);
    ref.SetHeapId(spec.heapId);
    return record;
}

// Keeps the order and any duplicates of the specs, so a test decides how the records arrive.
inline std::vector<protocol::HeapBlockRecord> MakeBlocks(const std::vector<BlockSpec>& specs) {
    std::vector<protocol::HeapBlockRecord> records;
    for (const BlockSpec& spec : specs) {
        records.push_back(MakeBlock(spec));
    }
    return records;
}

} // namespace kinglet::heap_map::testing
