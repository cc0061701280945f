#pragma once
// The life of device processes, threads and modules, carried out on the
// kernel's objects (kinglet::emulator::Kernel).

#include "kinglet/emulator/core/kernel_port.h"
#include "kinglet/emulator/kernel/kernel.h"

#include <memory>

namespace kinglet::device {

std::unique_ptr<KernelPort> makeKernelBridge(emulator::Kernel& kernel);

} // namespace kinglet::device
