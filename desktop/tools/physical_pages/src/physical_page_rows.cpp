/*
 * Turns the page table of a region on the device into address rows. The reading function sizes a
 * buffer for the region, lets the link request fill it and set the entry count, and formats only
 * that many entries. A failed request gives an empty list.
 */
#include "kinglet/tools/physical_page_rows.h"

#include "kinglet/link/requests.h"

#include <algorithm>
#include <vector>

namespace kinglet::tools {

uint32_t PageTableCapacity(uint32_t regionSize) {
    // The shift drops a partial last page, 0x1800 >> 12 being 1, but the minimum of 100 still
    // leaves room when the device answers for two.
    return std::max<uint32_t>(100, regionSize >> 12);
}

NameValueRows PhysicalPageRows(uint32_t start, std::span<const uint32_t> physicalAddresses) {
    NameValueRows rows;
    rows.reserve(physicalAddresses.size());
    for (std::size_t i = 0; i < physicalAddresses.size(); ++i) {
        // The sum is formed in std::size_t; the cast brings it back to the 32 bits that %08X
        // expects.
        rows.push_back({FormatValue("0x%08X", static_cast<uint32_t>(start + i * kPageBytes)),
                        FormatValue("0x%08X", physicalAddresses[i])});
    }
    return rows;
}

NameValueRows ReadPhysicalPageRows(uint32_t start, uint32_t regionSize) {
    uint32_t count = PageTableCapacity(regionSize);
    std::vector<uint32_t> pages(count);
    // count goes in as the buffer's capacity and comes back as the number of entries received.
    if (!link::DevGetPhysicalPages(start, regionSize, pages.data(), count)) {
        return {};
    }
    return PhysicalPageRows(start, std::span(pages).first(count));
}

} // namespace kinglet::tools
