// What the helper learns once per process when it is loaded.
#pragma once

#include "kernel_offsets.h"

#include <ceapi/ceapi.h>
#include <ceapi/toolhelp_table.h>
#include <cstdint>

namespace kinglet::helper {

using ToolhelpTable = ceapi::ToolhelpTable;

struct HelperState {
    bool started = false;
    uint32_t osMajor = 0;
    ceapi::Handle toolhelpLibrary = 0;
    ToolhelpTable toolhelp;
    ceapi::Handle module = 0;
    uint32_t processObjectSize = 4;
    uint32_t threadOpenClass = 0; // class record of an object the helper made; 0: none
    ceapi::GetThreadCallStackRoutine callStack = nullptr;
    ceapi::KernelHooks hooks{};
    bool hooksValid = false;
    uint32_t handleListHead = 0;
    uint32_t criticalSectionList = 0; // where the kernel keeps its list; 0: not found

    const layout::ModuleLayout& Module() const {
        return osMajor >= 5 ? layout::kModuleOs5 : layout::kModuleOs4;
    }
};

HelperState& State();

// The start-up steps at process attach; false refuses the load.
bool StartHelper(ceapi::Handle module);

} // namespace kinglet::helper
