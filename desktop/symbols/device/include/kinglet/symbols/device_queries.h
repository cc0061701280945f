// The device questions of the call stack window and the address dialogs,
// asked over the connected link.
#pragma once

#include "kinglet/symbols/call_stack_model.h"
#include "kinglet/symbols/find_module_model.h"

namespace kinglet::symbols {

// Up to maxFrames frames of the thread's call stack; empty on failure.
std::vector<RawCallFrame> DeviceCallStack(uint32_t threadId, uint32_t maxFrames);
// The device's module information record for the module holding the address.
bool DeviceModuleAt(uint32_t address, DeviceModule& module);
// The file name of the module holding the address.
std::optional<std::u16string> DeviceModuleNameAt(uint32_t address);

CallStackDevice LinkCallStackDevice();

} // namespace kinglet::symbols
