// The region query behind CMD_QUERY_REGION and the memory map: one allocation
// summed up (summary form) or the block that holds an address (block form).
#pragma once

#include "ceapi/memory.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace kinglet::agent {

// The 28-byte region record's fields, in wire order.
struct RegionInfo {
    uint32_t base = 0;
    uint32_t protection = 0;
    uint32_t size = 0;
    uint32_t type = 0;
    uint32_t blockCount = 0;
    uint32_t guardCount = 0;
    uint32_t stackFlag = 0;
};
static_assert(sizeof(RegionInfo) == 28);

// The platform's virtual-memory query: true when it returned the whole record.
using MemoryQuery = std::function<bool(uint32_t address, ceapi::MemoryBasicInformation& info)>;

// Bit 0 of the address asks for the block form. Nothing is returned when the
// query of the address fails.
bool QueryRegion(const MemoryQuery& query, uint32_t address, RegionInfo& region);

// The summary form of the allocation at an address and, in address order, the
// block form of each block it was summed from (none for free space): one
// query per block for both.
bool QueryAllocation(const MemoryQuery& query, uint32_t address, RegionInfo& summary,
                     std::vector<RegionInfo>& blocks);

// The stack rule: a guard page, or four blocks ending reserved, no access,
// read-write, reserved (the protections in `lastFour`, oldest first; a
// reserved block counts as 0).
bool LooksLikeStack(uint32_t guardCount, uint32_t blockCount, const uint32_t (&lastFour)[4]);

} // namespace kinglet::agent
