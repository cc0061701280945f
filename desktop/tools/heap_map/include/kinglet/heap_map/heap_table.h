// The heap map's table of heaps: one row per heap in ascending heap id, with
// capacity and free space as size texts and the free share as a percentage.
#pragma once

#include "kinglet/heap_map/heap_analysis.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kinglet::heap_map {

// "1023 Bytes", "1.50 KB", "1023.99 KB", "1.00 MB": hundredths are cut, not rounded.
std::string SizeText(uint32_t bytes);

// Free space in tenths of a percent, cut: "12.5%", or "12%" when the tenths are
// 0. A heap whose blocks add up to 0 bytes shows "0%".
std::string FreePercentText(uint32_t freeBytes, uint32_t capacity);

struct HeapTableRow {
    uint32_t heapId;
    std::string heapIdText; // "%08X"
    std::string capacityText;
    std::string freeText;
    std::string freePercentText;
};

std::vector<HeapTableRow> HeapTableRows(const Heaps& heaps);

// Column headers of the table, in order.
inline constexpr const char* kHeapTableColumns[] = {"Heap ID", "Capacity", "Free Space",
                                                    "% Free Space"};

} // namespace kinglet::heap_map
