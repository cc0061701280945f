#include "object_details.h"

#include "helper_state.h"
#include "kernel_access.h"
#include "module_lookup.h"

#include <algorithm>
#include <ceapi/ceapi.h>
#include <cstring>
#include <kinglet/protocol/helper_interface.h>
#include <kinglet/protocol/process_path_area.h>
#include <string>

#ifndef KINGLET_HELPER_X86
// Selects the thread record type, the offset of its context area and the word order CopyContext
// writes; these three must change together.
#define KINGLET_HELPER_X86 0
#endif

namespace kinglet::helper {
namespace {

using namespace kinglet::helper::layout;

#if KINGLET_HELPER_X86
using ThreadDetailsRecord = protocol::ThreadX86DetailsRecord;
constexpr uint32_t kThreadContextOffset = protocol::ThreadX86DetailsLayout::ContextFlags.offset;
#else
using ThreadDetailsRecord = protocol::ThreadArmDetailsRecord;
constexpr uint32_t kThreadContextOffset = protocol::ThreadArmDetailsLayout::Psr.offset;
#endif
using ProcessDetails = protocol::ProcessDetailsLayout;
using ModuleDetails = protocol::ModuleDetailsLayout;
// Stops the time sum if a thread list loops back on itself.
constexpr uint32_t kMaxThreadsPerProcess = 4096;
constexpr size_t kNameUnits = 260;

// Kernel plus user time of every thread on the process's thread list.
uint32_t ProcessThreadTime(uint32_t firstThread) {
    static_assert(thread::kUserTime == thread::kKernelTime + 4);
    uint32_t total = 0;
    uint32_t thread = firstThread;
    for (uint32_t n = 0; thread != 0 && n < kMaxThreadsPerProcess; ++n) {
        uint32_t times[2];
        ReadBytes(thread + thread::kKernelTime, times, sizeof times);
        total += times[0] + times[1];
        thread = ReadU32(thread + thread::kNext);
    }
    return total;
}

// The command line as the kernel keeps it: NUL-separated pieces ending in an
// empty piece; empty when the process has none.
std::u16string CommandLineOf(uint32_t pieces) {
    std::u16string text;
    if (pieces == 0) {
        return text;
    }
    constexpr size_t kMaxUnits = 4096;
    char16_t piece[kUnitsPerRead];
    while (text.size() < kMaxUnits) {
        const size_t got = ReadUnits(pieces + 2 * static_cast<uint32_t>(text.size()), piece,
                                     kMaxUnits - text.size());
        for (size_t i = 0; i < got; ++i) {
            text += piece[i];
            if (piece[i] == 0 && (text.size() == 1 || text[text.size() - 2] == 0)) {
                return text;
            }
        }
    }
    return text;
}

void FillPathArea(uint32_t processId, uint32_t commandLine, protocol::ProcessDetailsRef details) {
    char16_t path[kNameUnits] = {};
    GetModuleFileNameW(processId, path, kNameUnits);
    protocol::ProcessRecord record;
    protocol::PackProcessPathArea(record.ref(), path, CommandLineOf(commandLine));
    std::memcpy(details.mutable_data() + ProcessDetails::PathArea.offset,
                record.bytes().data() + protocol::ProcessLayout::PathArea.offset,
                ProcessDetails::PathArea.size());
}

std::u16string ProcessName(uint32_t processObject) {
    return ReadText(ReadU32(processObject + process::kName), kNameUnits - 1);
}

bool InImage(uint32_t address, uint32_t processObject) {
    const uint32_t base = SlotAbsolute(ReadU32(processObject + process::kImageBase),
                                       ReadU32(processObject + process::kMemoryBase));
    const uint32_t size = ReadU32(processObject + process::kVirtualSize);
    // Testing the offset instead of base + size avoids 32-bit wrap, and an image of size 0 holds
    // no address.
    return address >= base && address - base < size;
}

// The owner-module text of a thread, and the start address the record shows.
std::u16string OwnerModuleText(uint32_t owner, uint32_t storedStart, uint32_t& shownStart) {
    // shownStart is both input and output: it arrives slot-absolute, the form InImage needs, and
    // keeps that value when either image test succeeds.
    if (InImage(shownStart, owner)) {
        return ProcessName(owner);
    }
    const uint32_t kernel = ProcessEntry(0);
    if (InImage(shownStart, kernel)) {
        if (owner == kernel) {
            return ProcessName(kernel);
        }
        // A thread that starts in the kernel's image but belongs to another process shows both
        // names, the kernel's first.
        return ProcessName(kernel) + u" --> " + ProcessName(owner);
    }
    // Outside both images the start is treated as module code and the stored address is shown
    // again. A stored 0x01F81000 in the slot at 0x08000000 arrives as 0x09F81000 and goes back to
    // 0x01F81000. This happens even when no module is found and the text is empty.
    shownStart = storedStart;
    FoundModule module;
    return FindListedModule(storedStart, false, module) ? module.name : std::u16string();
}

// The saved context as the record carries it. The kernel keeps R0 to R12, Sp,
// Lr, Pc and then Psr; the ARM record puts Psr first.
void CopyContext(uint32_t threadObject, std::byte* out) {
    uint32_t words[thread::kContextSize / 4] = {};
    ReadBytes(threadObject + thread::kContext, words, sizeof words);
#if KINGLET_HELPER_X86
    std::memcpy(out, words, sizeof words);
#else
    // The context is 68 bytes, or 17 words, so Psr is word 16. It goes to the first 4 bytes of the
    // output and the other 16 words fill the 64 bytes after it.
    constexpr size_t kPsr = thread::kContextSize / 4 - 1;
    std::memcpy(out, &words[kPsr], 4);
    std::memcpy(out + 4, words, 4 * kPsr);
#endif
}

} // namespace

int32_t GetProcessDetails(uint32_t processId, void* details) {
    if (details == nullptr) {
        SetLastError(ceapi::error::kInvalidParameter);
        return 0;
    }
    KernelScope kernel(true);
    const uint32_t object = ObjectOf(processId, kTypeProcess);
    if (object == 0) {
        SetLastError(ceapi::error::kInvalidHandle);
        return 0;
    }
    // The process object's fields end with the image summary.
    static_assert(process::kVirtualSize + 4 <= process::kImageSummary + image_summary::kSize);
    const ObjectFields<process::kImageSummary + image_summary::kSize> fields(object);
    protocol::ProcessDetailsRecord record;
    protocol::ProcessDetailsRef out = record.ref();
    out.SetSlotNumber(fields.U8(process::kSlot));
    out.SetHasDebugZones(fields.U32(process::kDebugZones) != 0 ? 1 : 0);
    out.SetDebugActive(fields.U8(process::kDebugActive));
    out.SetTrustLevel(fields.U8(process::kTrust));
    out.SetKernelProcess(object);
    out.SetImageBase(fields.U32(process::kImageBase));
    out.SetImageSize(fields.U32(process::kVirtualSize));
    const uint32_t mainThread = fields.U32(process::kMainThread);
    out.SetMainThreadId(mainThread ? ReadU32(mainThread + thread::kId) : 0);
    out.SetCpuTimeMs(ProcessThreadTime(fields.U32(process::kFirstThread)));
    out.SetDetailTickMs(GetTickCount());
    out.SetTlsInUseLow(fields.U32(process::kTlsLow));
    out.SetTlsInUseHigh(fields.U32(process::kTlsHigh));
    // The image summary runs from the section count to the time stamp.
    std::memcpy(out.mutable_data() + ProcessDetails::SectionCount.offset,
                fields.Bytes(process::kImageSummary), image_summary::kSize);
    std::memcpy(out.mutable_data() + ProcessDetails::ImageFileType.offset,
                fields.Bytes(process::kFileType), 4);
    FillPathArea(processId, fields.U32(process::kCommandLine), out);
    std::memcpy(details, record.bytes().data(), record.bytes().size());
    return 1;
}

int32_t GetThreadDetails(uint32_t threadId, void* details) {
    if (details == nullptr) {
        SetLastError(ceapi::error::kInvalidParameter);
        return 0;
    }
    KernelScope kernel(true);
    const uint32_t object = ObjectOf(threadId, kTypeThread);
    if (object == 0) {
        SetLastError(ceapi::error::kInvalidHandle);
        return 0;
    }
    ThreadDetailsRecord record;
    auto out = record.ref();
    // Both states come from one read, so they agree with each other. A value of 0x0041 gives run
    // state 1 and kernel mode 1.
    const uint16_t information = ReadU16(object + thread::kInfo);
    out.SetRunState(information & 3);
    out.SetWaitState(ReadU8(object + thread::kWaitState));
    out.SetSuspendCount(ReadU8(object + thread::kSuspendCount));
    out.SetInKernelMode((information >> 6) & 1);
    out.SetKernelThread(object);
    out.SetStackBase(ReadU32(object + thread::kStackBase));
    out.SetStackSize(ReadU32(object + thread::kStackSize));
    out.SetTlsPointer(ReadU32(object + thread::kTls));
    out.SetSecureTlsPointer(ReadU32(object + thread::kTlsSecure));
    out.SetNonSecureTlsPointer(ReadU32(object + thread::kTlsNonSecure));
    out.SetLastError(ReadU32(object + thread::kLastError));
    const uint32_t owner = ReadU32(object + thread::kOwner);
    const uint32_t storedStart = ReadU32(object + thread::kStartAddress);
    // A thread without an owner has no slot to apply, so its stored start is shown as it is and
    // its module text stays empty.
    uint32_t shownStart =
        owner ? SlotAbsolute(storedStart, ReadU32(owner + process::kMemoryBase)) : storedStart;
    // Must run before SetStartAddress, because OwnerModuleText may replace shownStart.
    const std::u16string ownerText =
        owner ? OwnerModuleText(owner, storedStart, shownStart) : std::u16string();
    out.SetStartAddress(shownStart);
    out.SetKernelTimeMs(ReadU32(object + thread::kKernelTime));
    out.SetUserTimeMs(ReadU32(object + thread::kUserTime));
    out.SetDetailTickMs(GetTickCount());
    ReadBytes(object + thread::kCreationTime,
              out.mutable_data() + ThreadDetailsRecord::Layout::CreationTime.offset, 8);
    // Compares object addresses, not ids, since the process object points at its main thread's
    // object.
    out.SetIsMainThread(owner && ReadU32(owner + process::kMainThread) == object ? 1 : 0);
    // Text longer than 259 units is cut, which can happen when two names are joined.
    CopyText(ownerText,
             reinterpret_cast<char16_t*>(out.mutable_data() +
                                         ThreadDetailsRecord::Layout::StartModule.offset),
             kNameUnits);
    CopyContext(object, out.mutable_data() + kThreadContextOffset);
    std::memcpy(details, record.bytes().data(), record.bytes().size());
    return 1;
}

int32_t GetModuleDetails(uint32_t module, void* details) {
    protocol::ModuleDetailsRecord record;
    protocol::ModuleDetailsRef out = record.ref();
    ceapi::DebugZoneInfo zones{};
    // The query is made just to learn whether it succeeds; the zone data it returns is not used.
    out.SetHasDebugZones(SetDbgZone(0, module, 0, ceapi::kZoneQuery, &zones) != 0 ? 1 : 0);
    char16_t path[ModuleDetails::FullPath.units] = {};
    GetModuleFileNameW(module, path, ModuleDetails::FullPath.units);
    std::memcpy(out.mutable_data() + ModuleDetails::FullPath.offset, path, sizeof path);
    {
        // Kernel mode covers only the reads of the module object; the zone query and path lookup
        // above run in the caller's mode.
        KernelScope kernel(true);
        const layout::ModuleLayout& m = State().Module();
        uint32_t entry = 0;
        // This checked read also tests whether the module object is readable. If it fails, the
        // entry point, image summary and file type keep the new record's initial values and the
        // call still returns 1.
        if (CeCopyFromDevice(&entry, module + m.entryPoint, 4)) {
            out.SetEntryPoint(entry);
            // The image summary runs from the section count to the time stamp.
            CeCopyFromDevice(out.mutable_data() + ModuleDetails::SectionCount.offset,
                             module + m.imageSummary, image_summary::kSize);
            CeCopyFromDevice(out.mutable_data() + ModuleDetails::FileType.offset,
                             module + m.fileType, 4);
        }
    }
    std::memcpy(details, record.bytes().data(), record.bytes().size());
    return 1;
}

uint32_t GetProcessBase(uint32_t processId) {
    // Access to other slots is not requested, since the handle record and process object are the
    // kernel's own data.
    KernelScope kernel;
    const uint32_t object = ObjectOf(processId, kTypeProcess);
    // An id that is not a process gives 0 without setting the last error, unlike
    // GetProcessDetails.
    return object ? ReadU32(object + process::kMemoryBase) : 0;
}

uint32_t GetThreadStackBase(uint32_t threadId) {
    KernelScope kernel;
    const uint32_t object = ObjectOf(threadId, kTypeThread);
    return object ? ReadU32(object + thread::kStackBase) : 0;
}

int32_t GetThreadTotalTime(uint32_t threadId, uint32_t* totalMs) {
    if (totalMs == nullptr) {
        SetLastError(ceapi::error::kInvalidParameter);
        return 0;
    }
    KernelScope kernel;
    const uint32_t object = ObjectOf(threadId, kTypeThread);
    if (object == 0) {
        *totalMs = 0;
        // The total has already been set to 0, so a caller that ignores the result does not read
        // an old value.
        SetLastError(ceapi::error::kInvalidHandle);
        return 0;
    }
    *totalMs = ReadU32(object + thread::kKernelTime) + ReadU32(object + thread::kUserTime);
    return 1;
}

} // namespace kinglet::helper
