// Runs the threads of a booted device in their own code on Unicorn (Thumb
// code of the ARM devices, x86 code), so that each stops inside a chain of
// calls through its image and its libraries with the stack and context that
// code made.
#pragma once

#include "kinglet/emulator/profiles/device.h"

namespace kinglet::emulator {

// The runner a device's boot takes in BootOptions::threadCode.
ThreadCodeRunner UnicornThreadCodeRunner();

} // namespace kinglet::emulator
