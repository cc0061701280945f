/*
 * Formats analysed heaps as the rows of the heap table: id in hexadecimal, capacity, free bytes
 * and the free share. Sizes and percentages are cut, not rounded, so a heap that is not quite free
 * never reads 100%.
 */
#include "kinglet/heap_map/heap_table.h"

#include <cstdio>

namespace kinglet::heap_map {

namespace {

// Whole units and cut hundredths of `bytes` in units of `unit` bytes.
std::string UnitText(uint32_t bytes, uint32_t unit, const char* name) {
    // 1536 bytes in KB leave 512, and 512 * 100 / 1024 = 50 gives "1.50 KB".
    const uint64_t remainder = bytes % unit;
    char text[32];
    std::snprintf(text, sizeof text, "%u.%02u %s", bytes / unit,
                  static_cast<unsigned>(remainder * 100 / unit), name);
    return text;
}

} // namespace

std::string SizeText(uint32_t bytes) {
    if (bytes < 1024) {
        return std::to_string(bytes) + " Bytes";
    }
    if (bytes < 1048576) {
        return UnitText(bytes, 1024, "KB");
    }
    return UnitText(bytes, 1048576, "MB");
}

std::string FreePercentText(uint32_t freeBytes, uint32_t capacity) {
    // In 64 bits: free x 1000 passes 32 bits for any heap above 4 MB.
    const uint64_t tenths = capacity == 0 ? 0 : uint64_t{freeBytes} * 1000 / capacity;
    std::string text = std::to_string(tenths / 10);
    // 1 of 3 bytes is 333 tenths, "33.3%", while 750 tenths show as "75%".
    if (tenths % 10 != 0) {
        text += "." + std::to_string(tenths % 10);
    }
    return text + "%";
}

std::vector<HeapTableRow> HeapTableRows(const Heaps& heaps) {
    std::vector<HeapTableRow> rows;
    rows.reserve(heaps.size());
    // Rows take the order of the heaps, ascending by id.
    for (const auto& [id, heap] : heaps) {
        char idText[16];
        std::snprintf(idText, sizeof idText, "%08X", id);
        rows.push_back({id, idText, SizeText(heap.capacity), SizeText(heap.free),
                        FreePercentText(heap.free, heap.capacity)});
    }
    return rows;
}

} // namespace kinglet::heap_map
