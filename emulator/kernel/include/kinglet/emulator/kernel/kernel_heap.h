#pragma once
// The kernel's object heap in kernel space: 16-byte aligned blocks from a
// reserved range, committed as it grows, freed blocks reused by size.

#include "kinglet/emulator/memory/address_space.h"

#include <cstdint>
#include <map>
#include <vector>

namespace kinglet::emulator {

class KernelHeap {
public:
    KernelHeap(AddressSpace& memory, uint32_t base, uint32_t end);

    // A zero-filled block of at least `size` bytes; 0 when the heap is full.
    uint32_t allocate(uint32_t size);
    void free(uint32_t address);
    uint32_t bytesInUse() const { return m_inUse; }

private:
    bool growTo(uint32_t end);

    AddressSpace& m_memory;
    uint32_t m_base;
    uint32_t m_end;
    uint32_t m_top;
    uint32_t m_committedEnd;
    uint32_t m_inUse = 0;
    std::map<uint32_t, uint32_t> m_sizes;              // live block -> rounded size
    std::map<uint32_t, std::vector<uint32_t>> m_freed; // rounded size -> free blocks
};

} // namespace kinglet::emulator
