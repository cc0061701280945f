#pragma once

#include <cstdint>
#include <memory>

// One record of a kind's snapshot: its bytes as the device sent them and three
// marks of the refresh in progress, whether the fetch delivered the record,
// whether it changed it and whether a row shows it (they stand in for the refresh's temporary key
// sets). List rows point at entries.
namespace kinglet::lists {

struct RecordEntry {
    std::unique_ptr<uint8_t[]> bytes;
    uint64_t fetched = 0;
    uint64_t shown = 0;
    uint64_t changed = 0; // the refresh whose fetch changed the bytes
};

} // namespace kinglet::lists
