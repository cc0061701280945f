// The heap list's fetch for the heap map: the heap block records of one
// process, as the device sends them until the end-of-list record.
#pragma once

#include "kinglet/lists/list_link.h"
#include "kinglet/protocol/heap_record.h"

#include <cstdint>
#include <vector>

namespace kinglet::heap_map {

// Empty when the link is not connected or the request could not be sent; a
// reply cut short keeps the records that arrived whole.
std::vector<protocol::HeapBlockRecord> FetchHeapBlocks(lists::IListLink& link, uint32_t processId);

} // namespace kinglet::heap_map
