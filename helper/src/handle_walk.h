// Walks of the kernel's handle records (and its critical sections) as
// 1168-byte handle records.
#pragma once

#include <cstdint>

namespace kinglet::helper {

uint32_t OpenHandleList(uint32_t flags, uint32_t processId);
int32_t FirstHandle(uint32_t walk, void* record);
int32_t NextHandle(uint32_t walk, void* record);
int32_t CloseHandleList(uint32_t walk);

} // namespace kinglet::helper
