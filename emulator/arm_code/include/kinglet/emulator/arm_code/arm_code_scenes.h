// Threads of the OS 4 device stopped inside ARM-mode code: two processes and
// a library whose images carry function tables, and threads whose contexts
// and stacks were made by running that code. Each scene keeps the call chain
// the code executed, so that stack walks can be checked against it.
#pragma once

#include "kinglet/emulator/kernel/kernel.h"
#include "kinglet/emulator/profiles/device.h"

#include <cstdint>
#include <filesystem>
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
    // The images' files, for the device's ROM (so that their modules' files
    // are the ones the symbols come from).
    std::vector<DeviceImageFile> imageFiles;
};

// Adds the processes, the library and the stopped threads to a booted OS 4
// kernel, their images (armwalk.exe, armserve.exe, armlib.dll) read from the
// device's image folder.
ArmCodeScenes InstallArmCodeScenes(Kernel& kernel, const std::filesystem::path& imageFolder);

} // namespace kinglet::emulator
