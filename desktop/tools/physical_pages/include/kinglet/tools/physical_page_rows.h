// The Physical Pages rows of one memory region: each 4 KB page's virtual
// address (the row's name) and the physical address behind it (its value).
#pragma once

#include "kinglet/tools/name_value_rows.h"

#include <cstdint>
#include <span>

namespace kinglet::tools {

inline constexpr uint32_t kPageBytes = 4096;

// Entries the page table reply may fill: the region's whole pages, at least 100.
uint32_t PageTableCapacity(uint32_t regionSize);

// Row i: "0x%08X" of start + i pages and of entry i.
NameValueRows PhysicalPageRows(uint32_t start, std::span<const uint32_t> physicalAddresses);

// Asks the connected device for the region's page table. Nothing when the
// request fails, the device has no pages or it sends more than fit.
NameValueRows ReadPhysicalPageRows(uint32_t start, uint32_t regionSize);

} // namespace kinglet::tools
