#pragma once

#include "kinglet/protocol/memory_records.h"

#include <cstdint>
#include <string>

namespace kinglet::symbols {

// The fields of the device's module information record that symbol loading
// and image validation use.
struct DeviceModule {
    uint32_t base = 0;
    uint32_t size = 0;
    uint64_t lastWriteTime = 0; // 64-bit file time (100 ns units since 1601)
    uint32_t fileSizeHigh = 0;
    uint32_t fileSizeLow = 0;
    std::string fileName; // UTF-8, without folder
};

// The fields above, from the device's 560-byte module information record.
DeviceModule deviceModuleFrom(const protocol::ModuleInfoView& record);

} // namespace kinglet::symbols
