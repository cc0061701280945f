// What a device reports about itself and about one of its files; shared by the
// desktop's connection and the device's connection service.
#pragma once

#include <cstdint>

namespace kinglet::platman {

// What a connection reports about its device. processorType and
// processorLevel are reported for completeness; Kinglet reads neither.
struct DeviceInformation {
    uint32_t processorArchitecture = 0; // 0 x86, 5 ARM, ...
    uint32_t processorType = 0;
    uint32_t processorLevel = 0;
    uint16_t osMajor = 0;
    uint16_t osMinor = 0;
};

struct DeviceFileInformation {
    uint64_t size = 0;
    uint64_t lastWriteTime = 0; // 100 ns units since 1601-01-01 UTC
    uint32_t attributes = 0;
};

} // namespace kinglet::platman
