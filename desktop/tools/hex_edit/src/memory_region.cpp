/*
 * Copies a region of a process's memory over the device link into a zero-filled buffer, so bytes
 * that were not delivered read as zero.
 */
#include "kinglet/tools/memory_region.h"

#include "kinglet/link/requests.h"

namespace kinglet::tools {

MemoryRegionCopy ReadMemoryRegion(uint32_t processId, uint32_t regionBase, uint32_t regionSize) {
    MemoryRegionCopy copy;
    copy.start = regionBase & ~1u;
    copy.bytes.assign(regionSize, 0);
    uint32_t delivered = 0;
    // A request that succeeds but delivers nothing counts as a failed read.
    copy.read =
        link::DevReadMemory(processId, copy.start, copy.bytes.data(), regionSize, &delivered) &&
        delivered != 0;
    return copy;
}

} // namespace kinglet::tools
