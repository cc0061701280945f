// System description: version, processor, memory status, locale and system
// parameters.
// Implemented by: emulator/core (from the device profile and the kernel's state).
#pragma once

#include "ceapi/types.h"

#include <cstdint>

namespace ceapi {

// 36 bytes.
struct SystemInfo {
    uint16_t processorArchitecture; // 5 ARM, 0 x86
    uint16_t reserved;
    uint32_t pageSize;
    uint32_t minimumApplicationAddress;
    uint32_t maximumApplicationAddress;
    uint32_t activeProcessorMask;
    uint32_t numberOfProcessors;
    uint32_t processorType;
    uint32_t allocationGranularity;
    uint16_t processorLevel;
    uint16_t processorRevision;
};
static_assert(sizeof(SystemInfo) == 36);

// 276 bytes; size must be set to 276 before the call.
struct VersionInfo {
    uint32_t size;
    uint32_t majorVersion;
    uint32_t minorVersion;
    uint32_t buildNumber;
    uint32_t platformId; // 3 for Windows CE
    char16_t servicePack[128];
};
static_assert(sizeof(VersionInfo) == 276);

// 32 bytes; length must be set to 32.
struct MemoryStatus {
    uint32_t length;
    uint32_t memoryLoad; // percent in use
    uint32_t totalPhysical;
    uint32_t availablePhysical;
    uint32_t totalPageFile;
    uint32_t availablePageFile;
    uint32_t totalVirtual;
    uint32_t availableVirtual;
};
static_assert(sizeof(MemoryStatus) == 32);

inline constexpr uint32_t kSpiGetPlatformType = 257;
inline constexpr uint32_t kSpiGetOemInfo = 258;

} // namespace ceapi

CEAPI void GetSystemInfo(ceapi::SystemInfo* info);
// Nonzero on success; 87 when info->size is not 276.
CEAPI int GetVersionExW(ceapi::VersionInfo* info);
CEAPI void GlobalMemoryStatus(ceapi::MemoryStatus* status);
// kSpiGetPlatformType and kSpiGetOemInfo copy the profile's platform type and
// OEM text into buffer (sizeInBytes its size). Nonzero on success; 122 when the
// text does not fit, 87 for another action.
CEAPI int SystemParametersInfoW(uint32_t action, uint32_t sizeInBytes, void* buffer,
                                uint32_t iniFlags);
CEAPI uint16_t GetSystemDefaultLangID();
CEAPI uint32_t GetSystemDefaultLCID();
CEAPI uint32_t GetUserDefaultLCID();
