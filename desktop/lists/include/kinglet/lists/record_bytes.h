#pragma once

#include <cstdint>
#include <cstring>

// Little-endian reads and writes at byte offsets of a stored record.
namespace kinglet::lists {

inline uint32_t RecordU32(const uint8_t* record, size_t offset) {
    const uint8_t* p = record + offset;
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

inline void SetRecordU32(uint8_t* record, size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        record[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

} // namespace kinglet::lists
