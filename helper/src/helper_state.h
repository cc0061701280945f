// What the helper learns once per process when it is loaded.
#pragma once

#include <ceapi/ceapi.h>

#include <cstdint>

#include "kernel_layout.h"

namespace kinglet::helper {

struct ToolhelpTable {
    ceapi::CreateToolhelp32SnapshotRoutine createSnapshot = nullptr;
    ceapi::CloseToolhelp32SnapshotRoutine closeSnapshot = nullptr;
    ceapi::Heap32ListFirstRoutine heapListFirst = nullptr;
    ceapi::Heap32ListNextRoutine heapListNext = nullptr;
    ceapi::Heap32FirstRoutine heapFirst = nullptr;
    ceapi::Heap32NextRoutine heapNext = nullptr;
    ceapi::Toolhelp32ReadProcessMemoryRoutine readProcessMemory = nullptr;
    ceapi::Process32FirstRoutine processFirst = nullptr;
    ceapi::Process32NextRoutine processNext = nullptr;
    ceapi::Thread32FirstRoutine threadFirst = nullptr;
    ceapi::Thread32NextRoutine threadNext = nullptr;
    ceapi::Module32FirstRoutine moduleFirst = nullptr;
    ceapi::Module32NextRoutine moduleNext = nullptr;
};

struct HelperState {
    bool started = false;
    uint32_t osMajor = 0;
    ceapi::Handle toolhelpLibrary = 0;
    ToolhelpTable toolhelp;
    ceapi::Handle module = 0;
    uint32_t processObjectSize = 4;
    uint32_t threadOpenClass = 0;  // class record of an object the helper made; 0: none
    ceapi::GetThreadCallStackRoutine callStack = nullptr;
    ceapi::KernelHooks hooks{};
    bool hooksValid = false;
    uint32_t handleListHead = 0;
    uint32_t criticalSectionList = 0;  // where the kernel keeps its list; 0: not found

    const layout::ModuleLayout& Module() const {
        return osMajor >= 5 ? layout::kModuleOs5 : layout::kModuleOs4;
    }
};

HelperState& State();

// The start-up steps at process attach; false refuses the load.
bool StartHelper(ceapi::Handle module);

}  // namespace kinglet::helper
