#include "process_actions.h"

#include "helper_state.h"
#include "kernel_access.h"

#include <ceapi/ceapi.h>

namespace kinglet::helper {
namespace {

using namespace kinglet::helper::layout;

// Runs a coredll export with one argument inside the process through the
// kernel's callback service.
uint32_t CallInProcess(uint32_t processId, const char16_t* exportName, uintptr_t argument) {
    const ceapi::Handle process = OpenProcess(0, 0, processId);
    if (process == 0) {
        SetLastError(ceapi::error::kInvalidParameter);
        return 0;
    }
    const ceapi::Handle coredll = GetModuleHandleW(u"coredll.dll");
    auto* function = reinterpret_cast<ceapi::CallBackRoutine>(
        coredll ? GetProcAddressW(coredll, exportName) : nullptr);
    uint32_t result = 0;
    if (function != nullptr) {
        const ceapi::CallBackInfo info{process, function, argument};
        result = PerformCallBack(&info);
    }
    CloseHandle(process);
    return result;
}

uint32_t FirstLevelEntryReader(uintptr_t address) {
    KernelScope kernel;
    const uint32_t virtualAddress = static_cast<uint32_t>(address);
    const uint32_t entry = ReadU32(kPageTable + 4 * (virtualAddress >> 20));
    return (entry & 0xFFF00000u) | (virtualAddress & 0x000FF000u);
}

} // namespace

uint32_t LoadLibraryInProcess(const char16_t* libraryName, uint32_t processId) {
    // The name must be readable from the target process: the loader's
    // LoadLibraryW takes host text, so the pointer travels unchanged.
    return CallInProcess(processId, u"LoadLibraryW", reinterpret_cast<uintptr_t>(libraryName));
}

int32_t FreeLibraryInProcess(uint32_t module, uint32_t processId) {
    return static_cast<int32_t>(CallInProcess(processId, u"FreeLibrary", module));
}

uint32_t OpenThreadById(uint32_t access, int32_t inherit, uint32_t threadId) {
    const uint32_t openClass = State().threadOpenClass;
    if (openClass == 0) {
        return 0;
    }
    uint32_t classRecord = 0;
    {
        KernelScope kernel(true);
        const uint32_t record = HandleRecordOf(threadId);
        const uint32_t thread =
            record && TypeOfRecord(record) == kTypeThread ? ReadU32(record + handle::kObject) : 0;
        if (thread == 0) {
            SetLastError(ceapi::error::kInvalidParameter);
            return 0;
        }
        const uint32_t owner = ReadU32(thread + thread::kOwner);
        if (owner == 0 || ReadU32(owner + process::kId) == 0) {
            return 0;
        }
        classRecord = ReadU32(record + handle::kClass);
    }
    // For the few steps in which the class record names a process, nothing
    // else may run: the calling thread goes to the highest priority.
    const ceapi::Handle self = GetCurrentThread();
    const int priority = CeGetThreadPriority(self);
    CeSetThreadPriority(self, 0);
    uint32_t handle = 0;
    {
        KernelScope kernel(true);
        ceapi::writeDevice<uint8_t>(classRecord + class_record::kType, kTypeProcess);
        handle = OpenProcess(access, inherit, threadId);
        ceapi::writeDevice<uint8_t>(classRecord + class_record::kType, kTypeThread);
    }
    CeSetThreadPriority(self, priority);
    return handle;
}

uint32_t VirtualToPhysical(uint32_t address) {
    uint32_t kernelId = 0;
    {
        KernelScope kernel(true);
        kernelId = ReadU32(ProcessEntry(0) + process::kId);
    }
    const ceapi::Handle kernelProcess = OpenProcess(0, 0, kernelId);
    if (kernelProcess == 0) {
        return 0;
    }
    const ceapi::CallBackInfo info{kernelProcess, FirstLevelEntryReader, address};
    const uint32_t physical = PerformCallBack(&info);
    CloseHandle(kernelProcess);
    return physical;
}

} // namespace kinglet::helper
