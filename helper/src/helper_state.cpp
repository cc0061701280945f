/*
 * Holds the helper's single shared state and fills it once at start-up. Kernel offsets and list
 * heads are found by probing: known values, such as a listed process's id or a freshly made
 * critical section, are searched for in kernel memory. Tool-help must load first because the
 * process-table probe depends on it. A missing handle ring fails the start, while the other probes
 * fall back to a default or 0.
 */
#include "helper_state.h"

#include "call_stack.h"
#include "kernel_access.h"

#include <array>

namespace kinglet::helper {
namespace {

using namespace kinglet::helper::layout;

bool LoadToolhelp(HelperState& state) {
    state.toolhelpLibrary = ceapi::LoadToolhelpTable(state.toolhelp);
    return state.toolhelpLibrary != 0;
}

// The process in slot 1 (access key 2) as tool-help lists it.
bool FindSlotOneProcess(const HelperState& state, ceapi::ProcessEntry& found) {
    const ceapi::Handle snapshot =
        state.toolhelp.CreateToolhelp32Snapshot(ceapi::kSnapProcess | ceapi::kSnapNoHeaps, 0);
    if (snapshot == ceapi::kInvalidHandle) {
        return false;
    }
    ceapi::ProcessEntry entry{};
    // Tool-help requires the size to be set before the first call.
    entry.size = sizeof entry;
    bool ok = state.toolhelp.Process32First(snapshot, &entry) != 0;
    bool matched = false;
    while (ok && !matched) {
        if (entry.accessKey == 2) {
            found = entry;
            matched = true;
        } else {
            ok = state.toolhelp.Process32Next(snapshot, &entry) != 0;
        }
    }
    state.toolhelp.CloseToolhelp32Snapshot(snapshot);
    return matched;
}

// The stride of the kernel's process table: where slot 1's process id,
// memory base and access key stand, less the id's offset of 8.
uint32_t FindProcessObjectSize(const HelperState& state) {
    ceapi::ProcessEntry slotOne{};
    if (!FindSlotOneProcess(state, slotOne)) {
        // A stride of 4 is the fallback whenever the probe finds no match.
        return 4;
    }
    KernelScope kernel(true);
    const uint32_t table = ProcessTable();
    constexpr uint32_t kWords = 3392;
    // Four words are read at a time, so the bound keeps the last of them inside the searched
    // range.
    for (uint32_t word = 0; word + 3 < kWords; ++word) {
        const uint32_t place = table + 4 * word;
        uint32_t fields[4] = {};
        if (!CeCopyFromDevice(fields, place, sizeof fields)) {
            break;
        }
        // Id at the place, memory base 4 bytes on, access key 12 bytes on.
        if (fields[0] == slotOne.processId && fields[1] == slotOne.memoryBase &&
            fields[3] == slotOne.accessKey && 4 * word > process::kId) {
            // A match at byte 520 gives a stride of 512. The condition above keeps the result
            // above 0.
            return 4 * word - process::kId;
        }
    }
    return 4;
}

// The class record of an event the helper creates proves the handle table
// can be read.
uint32_t FindThreadOpenClass() {
    const ceapi::Handle event = CreateEventW(nullptr, 0, 0, nullptr);
    if (event == 0) {
        return 0;
    }
    uint32_t classRecord = 0;
    {
        // The inner block ends the kernel scope before the event is closed.
        KernelScope kernel;
        if (const uint32_t record = HandleRecordOf(event)) {
            classRecord = ReadU32(record + handle::kClass);
        }
    }
    CloseHandle(event);
    return classRecord;
}

int CopyHooks(const ceapi::KernelHooks* hooks, void* context) {
    auto* state = static_cast<HelperState*>(context);
    // The hooks are copied into the state, so nothing depends on the caller's table after the
    // callback returns.
    state->hooks = *hooks;
    state->hooksValid = true;
    return 1;
}

void RegisterKernelHooks(HelperState& state) {
    // Starts at 1 so that hooks are registered only if the call succeeds and really writes 0.
    uint32_t debugData = 1;
    if (!KernelLibIoControl(ceapi::kKernelLibrary, ceapi::kKernelDebugData, nullptr, 0, &debugData,
                            sizeof debugData, nullptr) ||
        debugData != 0) {
        return;
    }
    ceapi::KernelHookRequest request{CopyHooks, &state};
    if (!KernelLibIoControl(ceapi::kHookLibrary, ceapi::kRegisterKernelHook, &request,
                            sizeof request, nullptr, 0, nullptr)) {
        // A failed registration is tried once more; hooksValid is set by the callback, not by the
        // result here.
        KernelLibIoControl(ceapi::kHookLibrary, ceapi::kRegisterKernelHook, &request,
                           sizeof request, nullptr, 0, nullptr);
    }
}

// The head of the current process's ring of handle records: walking from the
// process's own handle, the first record whose owner cannot be looked up.
uint32_t FindHandleListHead() {
    KernelScope kernel(true);
    const uint32_t start = HandleRecordOf(ceapi::kCurrentProcess);
    if (start == 0) {
        return 0;
    }
    uint32_t record = start;
    for (int steps = 0; steps < 1 << 20; ++steps) {
        uint32_t next = 0;
        // An unreadable or zero link means this is not a complete ring, and the search gives up.
        if (!CeCopyFromDevice(&next, record + handle::kNext, sizeof next) || next == 0) {
            return 0;
        }
        uint32_t value = 0;
        // An ordinary record's handle value leads back to that same record. The first one that
        // fails this, or whose value cannot be read, is taken as the head.
        if (!CeCopyFromDevice(&value, next + handle::kValue, sizeof value) ||
            HandleRecordOf(value) != next) {
            return next;
        }
        // Back at the start without finding a head.
        if (next == start) {
            return 0;
        }
        record = next;
    }
    return 0;
}

// Where the kernel keeps its list of critical sections: a word of the kernel's
// data that holds the kernel object of the section initialised last.
uint32_t FindCriticalSectionList() {
    const uint32_t sections =
        VirtualAlloc(0, 0x1000, ceapi::kMemCommit | ceapi::kMemReserve, ceapi::kPageReadWrite);
    if (sections == 0) {
        return 0;
    }
    const uint32_t first = sections;
    // Both sections share the one allocated page, 0x100 bytes apart.
    const uint32_t second = sections + 0x100;
    InitializeCriticalSection(first);
    uint32_t found = 0;
    {
        KernelScope kernel(true);
        const uint32_t table = ProcessTable();
        for (uint32_t word = 0; word < 10000 && found == 0; ++word) {
            const uint32_t place = table + 4 * word;
            uint32_t value = 0;
            if (!CeCopyFromDevice(&value, place, sizeof value)) {
                break;
            }
            // A word equal to the first section's object is only a candidate, as it could match by
            // chance.
            if (value == 0 || value != CriticalSectionObject(first)) {
                continue;
            }
            // The real list word must move on to the newest section, so a second one is
            // initialised and the same place read again.
            InitializeCriticalSection(second);
            uint32_t now = 0;
            CeCopyFromDevice(&now, place, sizeof now);
            if (now != 0 && now == CriticalSectionObject(second)) {
                found = place;
            }
            // Deleted whether or not the place matched, so the next candidate can initialise it
            // afresh.
            DeleteCriticalSection(second);
        }
    }
    // The section must be deleted before the page that holds it is released.
    DeleteCriticalSection(first);
    VirtualFree(sections, 0, ceapi::kMemRelease);
    return found;
}

} // namespace

HelperState& State() {
    static HelperState state;
    return state;
}

bool StartHelper(ceapi::Handle module) {
    HelperState& state = State();
    // Repeated calls after a successful start change nothing.
    if (state.started) {
        return true;
    }
    DisableThreadLibraryCalls(module);
    ceapi::VersionInfo version{};
    version.size = sizeof version;
    GetVersionExW(&version);
    state.osMajor = version.majorVersion;
    if (!LoadToolhelp(state)) {
        return false;
    }
    state.module = module;
    // Needs the tool-help table loaded just above to find the process in slot 1.
    state.processObjectSize = FindProcessObjectSize(state);
    state.threadOpenClass = FindThreadOpenClass();
    ChooseCallStackService(state);
    RegisterKernelHooks(state);
    state.handleListHead = FindHandleListHead();
    state.criticalSectionList = FindCriticalSectionList();
    // Handle lists cannot work without the ring's head. A missing critical-section list is
    // tolerated and makes those walks empty.
    if (state.handleListHead == 0) {
        // Freed before the reset below, which discards the library handle.
        FreeLibrary(state.toolhelpLibrary);
        state = HelperState{};
        return false;
    }
    state.started = true;
    return true;
}

} // namespace kinglet::helper
