// Process heaps laid out in the process's own slot.
#include "kinglet/emulator/kernel/kernel.h"

#include <cstring>

namespace kinglet::emulator {

namespace kl = kernel_layout;

uint32_t Kernel::createHeap(uint32_t process, bool isDefault, std::span<const HeapBlock> blocks) {
    std::lock_guard lock(m_mutex);
    namespace h = kl::heap;
    namespace hb = kl::heap_block;
    // Summed in 64 bits so that large block sizes cannot wrap below the limit checked next. A
    // 13-byte block adds its header plus 16 bytes.
    uint64_t bytes = h::kHeaderSize;
    for (const HeapBlock& block : blocks)
        bytes += hb::kHeaderSize + ((uint64_t{block.size} + 7) & ~7ull);
    if (bytes > 0x01000000)
        return 0;
    const uint32_t base = slotBase(process);
    // The heap must lie between 64 KB and 16 MB into the slot; allocateInSlot takes its blocks
    // above that, so the two do not compete.
    auto region = m_memory.allocate(0, static_cast<uint32_t>(bytes), kMemPrivate, kPageReadWrite,
                                    base + 0x00010000, base + 0x01000000);
    if (region.error != kErrorSuccess)
        return 0;
    const uint32_t heap = region.address;
    write32(heap + h::kSignature, h::kSignatureValue);
    write32(heap + h::kFlags, isDefault ? h::kDefaultHeap : 0);
    write32(heap + h::kBlockCount, static_cast<uint32_t>(blocks.size()));
    write32(heap + h::kFirstBlock, blocks.empty() ? 0 : heap + h::kHeaderSize);
    write32(heap + h::kOwner, processId(process));
    write32(heap + h::kRegionSize,
            (static_cast<uint32_t>(bytes) + kPageSize - 1) & ~(kPageSize - 1));
    // Block headers, written in one pass into a host buffer.
    std::vector<uint8_t> image(static_cast<size_t>(bytes - h::kHeaderSize), 0);
    uint32_t offset = 0;
    for (const HeapBlock& block : blocks) {
        const uint32_t header = heap + h::kHeaderSize + offset;
        const uint32_t data = header + hb::kHeaderSize;
        // The fourth word locates the block: normally its data, but the handle field inside its
        // header when flag 4 is set.
        const uint32_t words[4] = {block.size, block.flags, block.lockCount,
                                   (block.flags & 4) ? header + hb::kHandle : data};
        std::memcpy(image.data() + offset, words, sizeof words);
        // This rounding must match the size sum above, or the copies would run past the image.
        offset += hb::kHeaderSize + ((block.size + 7) & ~7u);
    }
    m_memory.writeRaw(heap + h::kHeaderSize, image.data(), image.size());
    // Default heap first, the others in creation order.
    const auto existing = heapsOf(process);
    // The first heap becomes the head even if it is not the default one; a later default heap goes
    // in front of it.
    if (isDefault || existing.empty()) {
        write32(heap + h::kNext, existing.empty() ? 0 : existing.front());
        write32(process + kl::process::kHeapList, heap);
    } else {
        write32(existing.back() + h::kNext, heap);
    }
    return heap;
}

std::vector<uint32_t> Kernel::heapsOf(uint32_t process) const {
    // createHeap calls this with m_mutex already held, so the mutex has to be recursive.
    std::lock_guard lock(m_mutex);
    std::vector<uint32_t> heaps;
    // The cap ends the walk even if the links in emulated memory form a loop.
    for (uint32_t heap = read32(process + kl::process::kHeapList); heap && heaps.size() < 256;
         heap = read32(heap + kl::heap::kNext))
        heaps.push_back(heap);
    return heaps;
}

} // namespace kinglet::emulator
