// Threads of the OS 4 device stopped inside ARM-mode code: two processes and
// a library whose images carry function tables, and threads whose contexts
// and stacks were made by running that code. Each scene keeps the call chain
// the code executed, so that stack walks can be checked against it.
#pragma once

#include "kinglet/emulator/kernel/kernel.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kinglet::emulator {

struct ArmCallFrame {
    uint32_t address = 0;   // the stopped Pc, then each call site, innermost first
    uint32_t processId = 0; // the process the frame ran in
};

struct ArmThreadScene {
    std::string name;
    uint32_t threadId = 0;
    uint32_t ownerId = 0;
    std::vector<ArmCallFrame> frames;
    // The stack pointer the outermost frame returns with lies outside the
    // thread's stack.
    bool leavesStack = false;
};

struct ArmCodeScenes {
    uint32_t walkerProcessId = 0; // "armwalk.exe"
    uint32_t serverProcessId = 0; // "armserve.exe"
    std::vector<ArmThreadScene> threads;
};

// Adds the processes, the library and the stopped threads to a booted OS 4
// kernel.
ArmCodeScenes InstallArmCodeScenes(Kernel& kernel);

} // namespace kinglet::emulator
