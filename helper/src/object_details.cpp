#include "object_details.h"

#include <ceapi/ceapi.h>
#include <kinglet/protocol/helper_interface.h>
#include <kinglet/protocol/process_path_area.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "helper_state.h"
#include "kernel_access.h"
#include "module_lookup.h"

#ifndef KINGLET_HELPER_X86
#define KINGLET_HELPER_X86 0
#endif

namespace kinglet::helper {
namespace {

using namespace kinglet::helper::layout;

#if KINGLET_HELPER_X86
constexpr uint32_t kThreadDetailsSize = protocol::kX86ThreadDetailsSize;
#else
constexpr uint32_t kThreadDetailsSize = protocol::kArmThreadDetailsSize;
#endif
constexpr uint32_t kThreadContextOffset = 584;
constexpr uint32_t kMaxThreadsPerProcess = 4096;
constexpr size_t kNameUnits = 260;

void Put32(uint8_t* out, size_t at, uint32_t value) { std::memcpy(out + at, &value, 4); }

// Kernel plus user time of every thread on the process's thread list.
uint32_t ProcessThreadTime(uint32_t processObject) {
    uint32_t total = 0;
    uint32_t thread = ReadU32(processObject + process::kFirstThread);
    for (uint32_t n = 0; thread != 0 && n < kMaxThreadsPerProcess; ++n) {
        total += ReadU32(thread + thread::kKernelTime) + ReadU32(thread + thread::kUserTime);
        thread = ReadU32(thread + thread::kNextInProcess);
    }
    return total;
}

// The command line as the kernel keeps it: NUL-separated pieces ending in an
// empty piece; empty when the process has none.
std::u16string CommandLineOf(uint32_t processObject) {
    const uint32_t pieces = ReadU32(processObject + process::kCommandLine);
    std::u16string text;
    if (pieces == 0) {
        return text;
    }
    constexpr size_t kMaxUnits = 4096;
    for (size_t i = 0; i < kMaxUnits; ++i) {
        const char16_t unit = ceapi::readDevice<char16_t>(pieces + 2 * static_cast<uint32_t>(i));
        text += unit;
        if (unit == 0 && (text.size() == 1 || text[text.size() - 2] == 0)) {
            break;
        }
    }
    return text;
}

void FillPathArea(uint32_t processId, uint32_t processObject, uint8_t* area) {
    char16_t path[kNameUnits] = {};
    GetModuleFileNameW(processId, path, kNameUnits);
    protocol::ProcessRecord record;
    protocol::PackProcessPathArea(record.ref(), path, CommandLineOf(processObject));
    std::memcpy(area, record.bytes().data() + protocol::ProcessLayout::PathArea.offset,
                protocol::ProcessLayout::PathArea.size());
}

std::u16string ProcessName(uint32_t processObject) {
    return ReadText(ReadU32(processObject + process::kName), kNameUnits - 1);
}

bool InImage(uint32_t address, uint32_t processObject) {
    const uint32_t base = SlotAbsolute(ReadU32(processObject + process::kImageBase),
                                       ReadU32(processObject + process::kMemoryBase));
    const uint32_t size = ReadU32(processObject + process::kVirtualSize);
    return address >= base && address - base < size;
}

// The owner-module text of a thread, and the start address the record shows.
std::u16string OwnerModuleText(uint32_t owner, uint32_t storedStart, uint32_t& shownStart) {
    if (InImage(shownStart, owner)) {
        return ProcessName(owner);
    }
    const uint32_t kernel = ProcessEntry(0);
    if (InImage(shownStart, kernel)) {
        if (owner == kernel) {
            return ProcessName(kernel);
        }
        return ProcessName(kernel) + u" --> " + ProcessName(owner);
    }
    shownStart = storedStart;
    FoundModule module;
    return FindListedModule(storedStart, false, module) ? module.name : std::u16string();
}

// The saved context as the record carries it. The kernel keeps R0 to R12, Sp,
// Lr, Pc and then Psr; the ARM record puts Psr first.
void CopyContext(uint32_t threadObject, uint8_t* out) {
    uint32_t words[thread::kContextSize / 4] = {};
    ReadBytes(threadObject + thread::kContext, words, sizeof words);
#if KINGLET_HELPER_X86
    std::memcpy(out, words, sizeof words);
#else
    constexpr size_t kPsr = thread::kContextSize / 4 - 1;
    std::memcpy(out, &words[kPsr], 4);
    std::memcpy(out + 4, words, 4 * kPsr);
#endif
}

}  // namespace

int32_t GetProcessDetails(uint32_t processId, void* details) {
    if (details == nullptr) {
        SetLastError(ceapi::error::kInvalidParameter);
        return 0;
    }
    KernelScope kernel(true);
    const uint32_t object = ObjectOf(processId, kProcess);
    if (object == 0) {
        SetLastError(ceapi::error::kInvalidHandle);
        return 0;
    }
    uint8_t out[protocol::kProcessDetailsSize] = {};
    out[0] = ReadU8(object + process::kSlot);
    out[1] = ReadU32(object + process::kDebugZones) != 0 ? 1 : 0;
    out[2] = ReadU8(object + process::kDebugActive);
    out[3] = ReadU8(object + process::kTrust);
    Put32(out, 4, object);
    Put32(out, 8, ReadU32(object + process::kImageBase));
    Put32(out, 12, ReadU32(object + process::kVirtualSize));
    const uint32_t mainThread = ReadU32(object + process::kMainThread);
    Put32(out, 16, mainThread ? ReadU32(mainThread + thread::kId) : 0);
    Put32(out, 20, ProcessThreadTime(object));
    Put32(out, 24, GetTickCount());
    Put32(out, 32, ReadU32(object + process::kTlsLow));
    Put32(out, 36, ReadU32(object + process::kTlsHigh));
    ReadBytes(object + process::kImageSummary, out + 40, kImageSummarySize);
    ReadBytes(object + process::kFileType, out + 68, 4);
    FillPathArea(processId, object, out + 72);
    std::memcpy(details, out, sizeof out);
    return 1;
}

int32_t GetThreadDetails(uint32_t threadId, void* details) {
    if (details == nullptr) {
        SetLastError(ceapi::error::kInvalidParameter);
        return 0;
    }
    KernelScope kernel(true);
    const uint32_t object = ObjectOf(threadId, kThread);
    if (object == 0) {
        SetLastError(ceapi::error::kInvalidHandle);
        return 0;
    }
    uint8_t out[kThreadDetailsSize] = {};
    const uint16_t information = ReadU16(object + thread::kInformation);
    out[0] = information & 3;
    out[1] = ReadU8(object + thread::kWaitState);
    out[2] = ReadU8(object + thread::kSuspendCount);
    out[3] = (information >> 6) & 1;
    Put32(out, 4, object);
    Put32(out, 8, ReadU32(object + thread::kStackBase));
    Put32(out, 12, ReadU32(object + thread::kStackSize));
    Put32(out, 16, ReadU32(object + thread::kTls));
    Put32(out, 20, ReadU32(object + thread::kTlsSecure));
    Put32(out, 24, ReadU32(object + thread::kTlsNonSecure));
    Put32(out, 28, ReadU32(object + thread::kLastError));
    const uint32_t owner = ReadU32(object + thread::kOwner);
    const uint32_t storedStart = ReadU32(object + thread::kStartAddress);
    uint32_t shownStart = owner ? SlotAbsolute(storedStart, ReadU32(owner + process::kMemoryBase))
                                : storedStart;
    const std::u16string ownerText = owner ? OwnerModuleText(owner, storedStart, shownStart)
                                           : std::u16string();
    Put32(out, 32, shownStart);
    Put32(out, 36, ReadU32(object + thread::kKernelTime));
    Put32(out, 40, ReadU32(object + thread::kUserTime));
    Put32(out, 44, GetTickCount());
    ReadBytes(object + thread::kCreationTime, out + 52, 8);
    Put32(out, 60, owner && ReadU32(owner + process::kMainThread) == object ? 1 : 0);
    CopyText(ownerText, reinterpret_cast<char16_t*>(out + 64), kNameUnits);
    CopyContext(object, out + kThreadContextOffset);
    std::memcpy(details, out, sizeof out);
    return 1;
}

int32_t GetModuleDetails(uint32_t module, void* details) {
    uint8_t out[protocol::kModuleDetailsSize] = {};
    ceapi::DebugZoneInfo zones{};
    out[0] = SetDbgZone(0, module, 0, ceapi::kZoneQuery, &zones) != 0 ? 1 : 0;
    char16_t path[kNameUnits - 1] = {};
    GetModuleFileNameW(module, path, kNameUnits - 1);
    std::memcpy(out + 40, path, sizeof path);
    {
        KernelScope kernel(true);
        const layout::ModuleLayout& m = State().Module();
        uint32_t entry = 0;
        if (CeCopyFromDevice(&entry, module + m.entryPoint, 4)) {
            Put32(out, 4, entry);
            CeCopyFromDevice(out + 8, module + m.imageSummary, kImageSummarySize);
            CeCopyFromDevice(out + 36, module + m.fileType, 4);
        }
    }
    std::memcpy(details, out, sizeof out);
    return 1;
}

uint32_t GetProcessBase(uint32_t processId) {
    KernelScope kernel;
    const uint32_t object = ObjectOf(processId, kProcess);
    return object ? ReadU32(object + process::kMemoryBase) : 0;
}

uint32_t GetThreadStackBase(uint32_t threadId) {
    KernelScope kernel;
    const uint32_t object = ObjectOf(threadId, kThread);
    return object ? ReadU32(object + thread::kStackBase) : 0;
}

int32_t GetThreadTotalTime(uint32_t threadId, uint32_t* totalMs) {
    if (totalMs == nullptr) {
        SetLastError(ceapi::error::kInvalidParameter);
        return 0;
    }
    KernelScope kernel;
    const uint32_t object = ObjectOf(threadId, kThread);
    if (object == 0) {
        *totalMs = 0;
        SetLastError(ceapi::error::kInvalidHandle);
        return 0;
    }
    *totalMs = ReadU32(object + thread::kKernelTime) + ReadU32(object + thread::kUserTime);
    return 1;
}

}  // namespace kinglet::helper
