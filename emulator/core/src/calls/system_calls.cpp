// System description (ceapi/system.h): the profile's facts and the memory's state.
#include "ceapi/system.h"
#include "kinglet/emulator/core/call_support.h"
#include "kinglet/emulator/core/device_text.h"
#include "kinglet/emulator/memory/slots.h"

#include <cstring>

using namespace kinglet::device;
namespace em = kinglet::emulator;
namespace err = ceapi::error;

// There is no error result: with no runtime or a null pointer the call returns and writes nothing.
// Otherwise the block is cleared first, so fields not set below read as zero.
CEAPI void GetSystemInfo(ceapi::SystemInfo* info) {
    Runtime* runtime = enterCall();
    if (!runtime || !info)
        return;
    const DeviceFacts& facts = runtime->facts();
    *info = {};
    info->processorArchitecture = facts.processorArchitecture;
    info->pageSize = em::kPageSize;
    info->minimumApplicationAddress = 0x00010000;
    info->maximumApplicationAddress = 0x7FFFFFFF;
    info->activeProcessorMask = 1;
    info->numberOfProcessors = 1;
    info->processorType = facts.processorType;
    info->allocationGranularity = em::kAllocationGranularity;
    info->processorLevel = facts.processorLevel;
    info->processorRevision = facts.processorRevision;
}

CEAPI int GetVersionExW(ceapi::VersionInfo* info) {
    Runtime* runtime = enterCall();
    if (!runtime)
        return 0;
    // The caller must fill in size beforehand, and it has to match the structure exactly; a larger
    // or smaller one is refused.
    if (!info || info->size != sizeof *info)
        return fail(err::kInvalidParameter, 0);
    const DeviceFacts& facts = runtime->facts();
    // Clears everything after the first four bytes, which hold the size the caller supplied.
    std::memset(reinterpret_cast<char*>(info) + 4, 0, sizeof *info - 4);
    info->majorVersion = facts.osMajor;
    info->minorVersion = facts.osMinor;
    info->buildNumber = facts.buildNumber;
    info->platformId = 3;
    return 1;
}

CEAPI void GlobalMemoryStatus(ceapi::MemoryStatus* status) {
    Runtime* runtime = enterCall();
    if (!runtime || !status)
        return;
    std::lock_guard lock(runtime->lock());
    auto& memory = runtime->memory();
    // RAM goes to virtual memory a megabyte section at a time: what no
    // megabyte holds is what a new allocation can still have.
    const uint64_t total = memory.ram().size();
    const uint64_t used = uint64_t{memory.ram().sectionsInUse()} * em::kSectionSize;
    const uint64_t available = used < total ? total - used : 0;
    // The caller's slot: what is not yet reserved in it.
    uint64_t slotUsed = 0;
    if (const uint32_t slot = currentThread().currentSlotBase) {
        for (uint64_t at = slot; at < uint64_t{slot} + em::kSlotSize;) {
            const em::RegionInfo region = memory.query(static_cast<uint32_t>(at));
            if (region.state != em::kMemFree)
                slotUsed += region.size;
            at += region.size ? region.size : em::kPageSize;
        }
    }
    *status = {};
    status->length = sizeof *status;
    status->memoryLoad = total ? static_cast<uint32_t>((total - available) * 100 / total) : 0;
    status->totalPhysical = static_cast<uint32_t>(total);
    status->availablePhysical = static_cast<uint32_t>(available);
    status->totalVirtual = em::kSlotSize;
    status->availableVirtual = static_cast<uint32_t>(em::kSlotSize - slotUsed);
}

CEAPI int SystemParametersInfoW(uint32_t action, uint32_t sizeInBytes, void* buffer, uint32_t) {
    Runtime* runtime = enterCall();
    if (!runtime)
        return 0;
    const DeviceFacts& facts = runtime->facts();
    // Just two queries are answered, both with text from the profile; any other action ends up as
    // an invalid parameter.
    const std::u16string* text = action == ceapi::kSpiGetPlatformType ? &facts.platformType
                                 : action == ceapi::kSpiGetOemInfo    ? &facts.oemInfo
                                                                      : nullptr;
    if (!text || !buffer)
        return fail(err::kInvalidParameter, 0);
    // The size is in bytes and must cover the terminator: 8 characters need 18 bytes. copyText is
    // given the capacity in characters, here 9.
    if ((text->size() + 1) * 2 > sizeInBytes)
        return fail(err::kInsufficientBuffer, 0);
    copyText(*text, static_cast<char16_t*>(buffer), sizeInBytes / 2);
    return 1;
}

CEAPI uint16_t GetSystemDefaultLangID() {
    Runtime* runtime = enterCall();
    // The fixed value is the answer when no runtime is available, so callers get a usable id
    // instead of an error.
    return runtime ? runtime->facts().languageId : 0x0409;
}

CEAPI uint32_t GetSystemDefaultLCID() {
    Runtime* runtime = enterCall();
    return runtime ? runtime->facts().localeId : 0x0409;
}

// The profile has one locale, so the user's default is the system's.
CEAPI uint32_t GetUserDefaultLCID() {
    return GetSystemDefaultLCID();
}
