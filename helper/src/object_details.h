// The detail areas of the process, thread and module records, and the small
// lookups by id.
#pragma once

#include <cstdint>

namespace kinglet::helper {

int32_t GetProcessDetails(uint32_t processId, void* details);
int32_t GetThreadDetails(uint32_t threadId, void* details);
int32_t GetModuleDetails(uint32_t module, void* details);
uint32_t GetProcessBase(uint32_t processId);
uint32_t GetThreadStackBase(uint32_t threadId);
int32_t GetThreadTotalTime(uint32_t threadId, uint32_t* totalMs);

} // namespace kinglet::helper
