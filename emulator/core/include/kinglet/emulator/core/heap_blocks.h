#pragma once
// Blocks of a process heap as the kernel lays it out in the process's slot: a
// header, then blocks back to back (block header, then its data). Allocation
// takes the first free block that fits and splits it; compaction joins
// neighbouring free blocks. The caller holds the kernel's lock.

#include "kinglet/emulator/kernel/kernel.h"

#include <cstdint>
#include <functional>

namespace kinglet::device {

struct HeapBlockView {
    uint32_t header; // address of the block header
    uint32_t size;   // data bytes
    uint32_t flags;
    uint32_t lockCount;
    uint32_t handle; // a moveable block's handle, else its data address
};

bool isHeap(emulator::Kernel& kernel, uint32_t heap);
// Calls visit for every block in order; visit returns false to stop.
void forEachHeapBlock(emulator::Kernel& kernel, uint32_t heap,
                      const std::function<bool(const HeapBlockView&)>& visit);
// The data address of a new fixed block, 0 when no free block fits.
uint32_t allocateHeapBlock(emulator::Kernel& kernel, uint32_t heap, uint32_t size);
// Marks the block whose data starts at `data` free; false when there is none.
bool freeHeapBlock(emulator::Kernel& kernel, uint32_t heap, uint32_t data);
// Joins neighbouring free blocks; returns the size of the largest free block.
uint32_t compactHeap(emulator::Kernel& kernel, uint32_t heap);

} // namespace kinglet::device
