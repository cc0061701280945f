#pragma once

#include "kinglet/protocol/heap_record.h"
#include "kinglet/symbols/device_module.h"
#include "kinglet/symbols/frame_symbols.h"
#include "kinglet/symbols/symbol_engine.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace kinglet::symbols {

// One frame of a thread's call stack as the device reported it.
struct RawCallFrame {
    uint32_t returnAddress = 0;
    uint32_t framePointer = 0;
    uint32_t currentProcess = 0;
    std::array<uint32_t, 4> params{};

    static RawCallFrame from(const protocol::CallFrameView& record);
};

// A frame with what the device and the PC know of it.
struct CallStackEntry {
    uint32_t ownerProcess = 0;
    uint32_t thread = 0;
    std::u16string processName;
    FrameSymbols symbols;
    DeviceModule deviceModule;
    RawCallFrame frame;
};

// Asks the device which module holds an address (its module information
// record); false when the request failed.
using DeviceModuleQuery = std::function<bool(uint32_t address, DeviceModule& module)>;

// Resolves the frame's return address. When nothing resolves, the device's
// module is registered at the device's base and size, validated against the
// device's record, and the address resolved again; without symbols the
// module text is the device's file name.
void resolveCallStackFrame(SymbolEngine& engine, const DeviceModuleQuery& queryDevice,
                           CallStackEntry& entry);

// The frame's row: "file!function()+displacement (line n) (module!0xaddress)"
// with a line, "module!function()+displacement (0xaddress)" with a function,
// else "module!0xaddress()"; then " (In proc 0x%08x)" when the frame ran in
// another process than the thread's owner. A row of the call stack list.
std::u16string callStackRowText(const CallStackEntry& entry);

} // namespace kinglet::symbols
