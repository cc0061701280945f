// What the main window shows of the connected device: the processor and OS
// version in the status bar, and whether the board's own menu applies.
#pragma once

#include "kinglet/protocol/device_records.h"

#include <string>

namespace kinglet::shell {

struct DeviceFacts {
    std::string architecture; // "X86", "ARM", or empty for other processors
    std::string osVersion;    // "5.00"
    bool boardPlatform = false;
};

DeviceFacts FactsOf(const protocol::DeviceInfoView& info);

} // namespace kinglet::shell
