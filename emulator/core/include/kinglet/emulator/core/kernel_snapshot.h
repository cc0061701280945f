#pragma once
// A snapshot of the kernel's lists in the tool-help layouts: the block that
// the snapshot service copies into the caller's memory (ceapi/snapshot.h).
// The caller holds the kernel's lock.

#include "kinglet/emulator/kernel/kernel.h"

#include <cstdint>
#include <vector>

namespace kinglet::device {

// The block for the kinds in `flags`, for the process with `processId` (threads
// are those of every process; with kSnapAllModules the modules of every
// process). Empty when the process does not exist.
std::vector<uint8_t> buildKernelSnapshot(emulator::Kernel& kernel, uint32_t flags,
                                         uint32_t processId);

} // namespace kinglet::device
