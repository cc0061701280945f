/*
 * Walks, allocates, frees and compacts the blocks of a heap kept in the emulated kernel's memory.
 * Blocks lie back to back, each a header followed by data rounded up to 8 bytes, so the next
 * header is computed from the size and the heap's block count ends the walk. Allocation, freeing
 * and compaction all go through forEachHeapBlock, whose visitor returns false to stop. Freeing
 * only marks a block; neighbouring free blocks are joined by compactHeap.
 */
#include "kinglet/emulator/core/heap_blocks.h"

#include <algorithm>

namespace kinglet::device {

namespace hl = emulator::kernel_layout::heap;
namespace hb = emulator::kernel_layout::heap_block;

namespace {

constexpr uint32_t kFixed = 1;
constexpr uint32_t kFree = 2;
// Caps a walk at 1,048,576 blocks, whatever count the heap header holds.
constexpr uint32_t kMaxBlocks = 1u << 20;

// Rounds up to a multiple of 8: 13 becomes 16, and 16 stays 16.
uint32_t rounded(uint32_t size) {
    return (size + 7) & ~7u;
}
uint32_t nextHeader(const HeapBlockView& block) {
    return block.header + hb::kHeaderSize + rounded(block.size);
}

HeapBlockView blockAt(emulator::Kernel& kernel, uint32_t header) {
    return {header, kernel.read32(header + hb::kSize), kernel.read32(header + hb::kFlags),
            kernel.read32(header + hb::kLockCount), kernel.read32(header + hb::kHandle)};
}

// Resets the lock count, and uses the address of the data as the block's handle.
void writeBlock(emulator::Kernel& kernel, uint32_t header, uint32_t size, uint32_t flags) {
    kernel.write32(header + hb::kSize, size);
    kernel.write32(header + hb::kFlags, flags);
    kernel.write32(header + hb::kLockCount, 0);
    kernel.write32(header + hb::kHandle, header + hb::kHeaderSize);
}

} // namespace

// A zero address or a failed read counts as not being a heap.
bool isHeap(emulator::Kernel& kernel, uint32_t heap) {
    uint32_t signature = 0;
    return heap && kernel.memory().readRaw(heap + hl::kSignature, &signature, 4) &&
           signature == hl::kSignatureValue;
}

void forEachHeapBlock(emulator::Kernel& kernel, uint32_t heap,
                      const std::function<bool(const HeapBlockView&)>& visit) {
    // The count is read once, so changes that a visitor makes to it do not affect the walk in
    // progress.
    const uint32_t count = std::min(kernel.read32(heap + hl::kBlockCount), kMaxBlocks);
    uint32_t header = kernel.read32(heap + hl::kFirstBlock);
    for (uint32_t i = 0; i < count && header; ++i) {
        const HeapBlockView block = blockAt(kernel, header);
        if (!visit(block))
            return;
        // Computed from the copy taken before the visit, so a visitor may resize blocks without
        // diverting the walk; compactHeap relies on this.
        header = nextHeader(block);
    }
}

uint32_t allocateHeapBlock(emulator::Kernel& kernel, uint32_t heap, uint32_t size) {
    const uint32_t wanted = rounded(std::max<uint32_t>(size, 1));
    uint32_t found = 0;
    // Follows the end of the last block visited; in an empty heap the first block goes right after
    // the heap header.
    uint32_t end = heap + hl::kHeaderSize;
    forEachHeapBlock(kernel, heap, [&](const HeapBlockView& block) {
        end = nextHeader(block);
        if ((block.flags & kFree) && rounded(block.size) >= wanted) {
            found = block.header;
            const uint32_t rest = rounded(block.size) - wanted;
            // Splits only if the rest can hold a header and 8 bytes. Taking 24 from a free block
            // of 64 leaves 40, which becomes a free block of 40 less the header size.
            if (rest >= hb::kHeaderSize + 8) {
                writeBlock(kernel, block.header + hb::kHeaderSize + wanted, rest - hb::kHeaderSize,
                           kFree);
                kernel.write32(heap + hl::kBlockCount, kernel.read32(heap + hl::kBlockCount) + 1);
                writeBlock(kernel, block.header, size, kFixed);
            } else {
                // The block keeps its full size when it is not split, so that the next header is
                // still found.
                writeBlock(kernel, block.header, rounded(block.size), kFixed);
            }
            return false;
        }
        return true;
    });
    if (found)
        return found + hb::kHeaderSize;
    // No free block fits: a new block past the last one, while the region has room.
    const uint32_t regionEnd = heap + kernel.read32(heap + hl::kRegionSize);
    // The sum is made in 64 bits so that it cannot wrap past the region's end.
    if (uint64_t{end} + hb::kHeaderSize + wanted > regionEnd)
        return 0;
    writeBlock(kernel, end, size, kFixed);
    if (kernel.read32(heap + hl::kBlockCount) == 0)
        kernel.write32(heap + hl::kFirstBlock, end);
    kernel.write32(heap + hl::kBlockCount, kernel.read32(heap + hl::kBlockCount) + 1);
    return end + hb::kHeaderSize;
}

// The address must be exactly the start of a block's data; a block that is already free gives
// false.
bool freeHeapBlock(emulator::Kernel& kernel, uint32_t heap, uint32_t data) {
    bool freed = false;
    forEachHeapBlock(kernel, heap, [&](const HeapBlockView& block) {
        if (block.header + hb::kHeaderSize != data)
            return true;
        if (!(block.flags & kFree)) {
            kernel.write32(block.header + hb::kFlags, kFree);
            freed = true;
        }
        return false;
    });
    return freed;
}

// Joins each run of free blocks into its first one and returns the size of the largest free block.
uint32_t compactHeap(emulator::Kernel& kernel, uint32_t heap) {
    uint32_t largest = 0;
    uint32_t run = 0; // header of the free block that the following free blocks join
    uint32_t joined = 0;
    forEachHeapBlock(kernel, heap, [&](const HeapBlockView& block) {
        if (!(block.flags & kFree)) {
            run = 0;
            return true;
        }
        if (run == 0) {
            run = block.header;
        } else {
            const uint32_t size = kernel.read32(run + hb::kSize);
            // The joined block's header becomes data too: free blocks of 24 and 40 make one of 64
            // plus the header size.
            kernel.write32(run + hb::kSize, rounded(size) + hb::kHeaderSize + rounded(block.size));
            ++joined;
        }
        largest = std::max(largest, kernel.read32(run + hb::kSize));
        return true;
    });
    // Lowered after the walk by the number of headers absorbed; three free neighbours become one
    // block, so the count drops by 2.
    kernel.write32(heap + hl::kBlockCount, kernel.read32(heap + hl::kBlockCount) - joined);
    return largest;
}

} // namespace kinglet::device
