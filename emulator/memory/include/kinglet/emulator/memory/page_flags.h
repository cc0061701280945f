#pragma once
// Page states, protections and allocation types of the device's virtual memory
// (the platform's values, from ceapi), page sizes and the rules over them.

#include "ceapi/memory.h"

#include <cstdint>

namespace kinglet::emulator {

// Page state and allocation type.
using ceapi::kMemCommit;
using ceapi::kMemFree;
using ceapi::kMemImage;
using ceapi::kMemMapped;
using ceapi::kMemPrivate;
using ceapi::kMemReserve;

// Protection, the platform's own (ceapi/memory.h): the low byte is one access
// value, the rest are modifiers.
using ceapi::kPageExecute;
using ceapi::kPageExecuteRead;
using ceapi::kPageExecuteReadWrite;
using ceapi::kPageExecuteWriteCopy;
using ceapi::kPageGuard;
using ceapi::kPageNoAccess;
using ceapi::kPageNoCache;
using ceapi::kPageReadOnly;
using ceapi::kPageReadWrite;
using ceapi::kPageWriteCombine;
using ceapi::kPageWriteCopy;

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
    return (protect &
            (kPageReadWrite | kPageWriteCopy | kPageExecuteReadWrite | kPageExecuteWriteCopy)) != 0;
}

} // namespace kinglet::emulator
