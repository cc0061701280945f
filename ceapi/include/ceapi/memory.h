// Virtual memory: reserve, commit, release, query, physical mapping and page
// locking, and the access of host code to device memory.
// Implemented by: emulator/core (over the emulated address space).
//
// Addresses below 0x02000000 seen from a process mean its own slot, as on the
// platform. Kernel addresses (0x80000000 and up) need kernel mode; another
// process's slot needs its bit in the thread's access key (ceapi/kernel.h).
#pragma once

#include "ceapi/types.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace ceapi {

inline constexpr uint32_t kMemCommit = 0x1000;
inline constexpr uint32_t kMemReserve = 0x2000;
inline constexpr uint32_t kMemDecommit = 0x4000;
inline constexpr uint32_t kMemRelease = 0x8000;
inline constexpr uint32_t kMemFree = 0x10000;
inline constexpr uint32_t kMemPrivate = 0x20000;
inline constexpr uint32_t kMemMapped = 0x40000;
inline constexpr uint32_t kMemImage = 0x1000000;

inline constexpr uint32_t kPageNoAccess = 0x01;
inline constexpr uint32_t kPageReadOnly = 0x02;
inline constexpr uint32_t kPageReadWrite = 0x04;
inline constexpr uint32_t kPageWriteCopy = 0x08;
inline constexpr uint32_t kPageExecute = 0x10;
inline constexpr uint32_t kPageExecuteRead = 0x20;
inline constexpr uint32_t kPageExecuteReadWrite = 0x40;
inline constexpr uint32_t kPageExecuteWriteCopy = 0x80;
inline constexpr uint32_t kPageGuard = 0x100;
inline constexpr uint32_t kPageNoCache = 0x200;
inline constexpr uint32_t kPageWriteCombine = 0x400;
inline constexpr uint32_t kPagePhysical = 0x400; // VirtualCopy: source is physical >> 8

inline constexpr uint32_t kLockPagesQueryOnly = 2;

// What VirtualQuery returns, 28 bytes.
struct MemoryBasicInformation {
    uint32_t baseAddress;
    uint32_t allocationBase;
    uint32_t allocationProtect;
    uint32_t regionSize;
    uint32_t state; // kMemCommit, kMemReserve or kMemFree
    uint32_t protect;
    uint32_t type; // kMemPrivate, kMemMapped or kMemImage (0 when free)
};
static_assert(sizeof(MemoryBasicInformation) == 28);

} // namespace ceapi

// Reserves and/or commits pages (address 0: the system chooses, in the caller's
// slot). Returns the base, 0 on failure (87 bad arguments, 8 no room, 487 the
// range is in use).
CEAPI ceapi::Address VirtualAlloc(ceapi::Address address, uint32_t size, uint32_t allocationType,
                                  uint32_t protect);
// kMemDecommit a range, or kMemRelease a whole allocation (size 0, the base).
CEAPI int VirtualFree(ceapi::Address address, uint32_t size, uint32_t freeType);
// Fills info for the run of pages at the address that share state, protection
// and allocation. Returns the bytes written (28), or 0 (87) when the record
// does not fit or the address is outside the address space.
CEAPI uint32_t VirtualQuery(ceapi::Address address, ceapi::MemoryBasicInformation* info,
                            uint32_t infoSize);
// Maps the source onto reserved pages at destination; with kPagePhysical the
// source is a physical address shifted right by 8. Nonzero on success.
CEAPI int VirtualCopy(ceapi::Address destination, ceapi::Address source, uint32_t size,
                      uint32_t protect);
// Page frame numbers of the pages of the range into frames (one u32 per page);
// with kLockPagesQueryOnly nothing is locked. Nonzero on success, 87 for a
// range that is not committed.
CEAPI int LockPages(ceapi::Address address, uint32_t size, uint32_t* frames, int options);
CEAPI int UnlockPages(ceapi::Address address, uint32_t size);

// Host access to device memory under the calling thread's mode and access key.
// CeReadDevice and CeWriteDevice raise ceapi::AccessFault when any byte of the
// range breaks the rules or is not committed; nothing is copied then.
CEAPI void CeReadDevice(ceapi::Address address, void* buffer, uint32_t size);
CEAPI void CeWriteDevice(ceapi::Address address, const void* buffer, uint32_t size);
// The same copies reporting a fault instead of raising one: nonzero on success;
// 0 with error 998 (and nothing copied) when the range cannot be accessed.
CEAPI int CeCopyFromDevice(void* buffer, ceapi::Address address, uint32_t size);
CEAPI int CeCopyToDevice(ceapi::Address address, const void* buffer, uint32_t size);

// Another process's memory through its handle (the slot's address below
// 0x02000000 is taken in that process). Partial copies report the bytes done.
CEAPI int ReadProcessMemory(ceapi::Handle process, ceapi::Address address, void* buffer,
                            uint32_t size, uint32_t* bytesRead);
CEAPI int WriteProcessMemory(ceapi::Handle process, ceapi::Address address, const void* buffer,
                             uint32_t size, uint32_t* bytesWritten);

namespace ceapi {

// Typed reads and writes of device memory (raise AccessFault like CeReadDevice).
template <class T> T readDevice(Address address) {
    static_assert(std::is_trivially_copyable_v<T>);
    T value;
    CeReadDevice(address, &value, sizeof value);
    return value;
}

template <class T> void writeDevice(Address address, const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    CeWriteDevice(address, &value, sizeof value);
}

} // namespace ceapi
