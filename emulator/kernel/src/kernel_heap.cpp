/*
 * Serves blocks rounded to 16 bytes from one reserved address range that is committed piece by
 * piece. allocate first takes the block freed last with the same rounded size, and otherwise moves
 * m_top up once growTo has committed enough. free files a block under its rounded size and leaves
 * m_top where it is, so blocks are neither split nor merged.
 */
#include "kinglet/emulator/kernel/kernel_heap.h"

#include <stdexcept>
#include <vector>

namespace kinglet::emulator {

namespace {
constexpr uint32_t kGrowStep = 0x10000;
}

KernelHeap::KernelHeap(AddressSpace& memory, uint32_t base, uint32_t end)
    : m_memory(memory), m_base(base), m_end(end), m_top(base), m_committedEnd(base) {
    if (m_memory.reserve(base, end - base, kMemPrivate, kPageReadWrite).error != kErrorSuccess)
        throw std::runtime_error("kernel heap range is not free");
}

bool KernelHeap::growTo(uint32_t end) {
    if (end <= m_committedEnd)
        return true;
    // Rounds up to a 64 KB boundary but not past m_end: 0x12340 becomes 0x20000. The 64-bit sum
    // cannot wrap near 4 GB.
    const uint32_t newEnd =
        std::min<uint64_t>(m_end, (uint64_t{end} + kGrowStep - 1) & ~uint64_t{kGrowStep - 1});
    if (newEnd < end)
        return false;
    if (m_memory.commit(m_committedEnd, newEnd - m_committedEnd, kPageReadWrite) != kErrorSuccess)
        return false;
    m_committedEnd = newEnd;
    return true;
}

uint32_t KernelHeap::allocate(uint32_t size) {
    const uint32_t rounded = (std::max<uint32_t>(size, 1) + 15) & ~15u;
    uint32_t address = 0;
    if (auto it = m_freed.find(rounded); it != m_freed.end() && !it->second.empty()) {
        address = it->second.back();
        it->second.pop_back();
        // A reused block still holds its old bytes, and callers like createThread do not write
        // every field.
        const std::vector<uint8_t> zeros(rounded, 0);
        m_memory.writeRaw(address, zeros.data(), rounded);
    } else {
        if (uint64_t{m_top} + rounded > m_end || !growTo(m_top + rounded))
            return 0;
        address = m_top;
        m_top += rounded;
    }
    m_sizes[address] = rounded;
    m_inUse += rounded;
    return address;
}

void KernelHeap::free(uint32_t address) {
    auto it = m_sizes.find(address);
    if (it == m_sizes.end())
        return;
    m_inUse -= it->second;
    m_freed[it->second].push_back(address);
    m_sizes.erase(it);
}

} // namespace kinglet::emulator
