// The memory editor's copy of one memory region of a process.
#pragma once

#include <cstdint>
#include <vector>

namespace kinglet::tools {

struct MemoryRegionCopy {
    uint32_t start = 0;         // the region's base with its lowest bit cleared
    std::vector<uint8_t> bytes; // the region's size; bytes not delivered stay zero
    bool read = false;          // the device sent at least one byte
};

// Reads the region from the connected device. A failed read leaves `read`
// unset; the window then shows no data.
MemoryRegionCopy ReadMemoryRegion(uint32_t processId, uint32_t regionBase, uint32_t regionSize);

} // namespace kinglet::tools
