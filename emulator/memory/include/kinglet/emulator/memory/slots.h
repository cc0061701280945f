#pragma once
// The device's 32-bit address space map.
//
//   0x00000000-0x01FFFFFF  slot 0: the current process's own slot (an alias)
//   0x02000000-0x41FFFFFF  slots 1 to 32: the processes, one per slot
//   0x42000000-0x7FFFFFFF  shared space (memory-mapped files, shared heaps)
//   0x80000000-0xFFFFFFFF  kernel space (kernel mode only); 0xC2000000 is the
//                          slot the kernel process lives in on OS 5 and later
//
// The process in the kernel's process table at index i owns slot i + 1, whose
// base is (i + 1) * 0x02000000, and access key bit i (1 << i).

#include <cstdint>

namespace kinglet::emulator {

inline constexpr uint32_t kSlotSize = 0x02000000;
inline constexpr uint32_t kSlotMask = kSlotSize - 1;
inline constexpr uint32_t kProcessSlots = 32;
inline constexpr uint32_t kSharedSpaceBase = 0x42000000;
inline constexpr uint32_t kKernelSpaceBase = 0x80000000;
inline constexpr uint32_t kKernelProcessSlotBase = 0xC2000000;

// Base of the slot that process table entry `index` (0 to 31) owns.
constexpr uint32_t processSlotBase(uint32_t index) {
    return (index + 1) * kSlotSize;
}

constexpr uint32_t slotBaseOf(uint32_t address) {
    return address & ~kSlotMask;
}

constexpr bool isKernelAddress(uint32_t address) {
    return address >= kKernelSpaceBase;
}

// Turns an address below 0x02000000 into the same address inside the slot at
// `currentSlotBase`; any other address is already absolute.
constexpr uint32_t resolveSlotAlias(uint32_t address, uint32_t currentSlotBase) {
    return address < kSlotSize ? (address | currentSlotBase) : address;
}

// The access key bit that a process slot address needs, or 0 when the address
// needs none (slot 0, shared space; kernel space is guarded by kernel mode).
constexpr uint32_t accessKeyBitFor(uint32_t absoluteAddress) {
    const uint32_t slot = absoluteAddress >> 25;
    if (slot >= 1 && slot <= kProcessSlots)
        return 1u << (slot - 1);
    return 0;
}

} // namespace kinglet::emulator
