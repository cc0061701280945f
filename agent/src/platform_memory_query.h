// The region query over the calling thread's VirtualQuery.
#pragma once

#include "ceapi/memory.h"
#include "region_query.h"

namespace kinglet::agent {

inline MemoryQuery PlatformMemoryQuery() {
    return [](uint32_t address, ceapi::MemoryBasicInformation& info) {
        return VirtualQuery(address, &info, sizeof info) == sizeof info;
    };
}

} // namespace kinglet::agent
