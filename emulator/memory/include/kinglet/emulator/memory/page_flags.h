#pragma once
// Page states, protections and allocation types of the device's virtual memory,
// with the platform's own numeric values.

#include <cstdint>

namespace kinglet::emulator {

// Page state.
inline constexpr uint32_t kMemCommit = 0x1000;
inline constexpr uint32_t kMemReserve = 0x2000;
inline constexpr uint32_t kMemFree = 0x10000;

// Allocation type.
inline constexpr uint32_t kMemPrivate = 0x20000;
inline constexpr uint32_t kMemMapped = 0x40000;
inline constexpr uint32_t kMemImage = 0x1000000;

// Protection: the low byte is one access value, the rest are modifiers.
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

inline constexpr uint32_t kPageSize = 0x1000;
inline constexpr uint32_t kPageShift = 12;
inline constexpr uint32_t kAllocationGranularity = 0x10000;

// True when the protection is one access value with only known modifiers.
constexpr bool isValidProtection(uint32_t protect) {
  const uint32_t access = protect & 0xFF;
  const bool oneBit = access != 0 && (access & (access - 1)) == 0;
  return oneBit && (protect & ~0x7FFu) == 0;
}

constexpr bool protectionAllowsRead(uint32_t protect) {
  return (protect & (kPageReadOnly | kPageReadWrite | kPageWriteCopy | kPageExecuteRead |
                     kPageExecuteReadWrite | kPageExecuteWriteCopy)) != 0;
}

constexpr bool protectionAllowsWrite(uint32_t protect) {
  return (protect & (kPageReadWrite | kPageWriteCopy | kPageExecuteReadWrite |
                     kPageExecuteWriteCopy)) != 0;
}

}  // namespace kinglet::emulator
