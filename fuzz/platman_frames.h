// Walks the frames of a platman byte stream as the wire reader splits them:
// u32 length (type and payload), u16 type, payload.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kinglet::fuzz {

// The length of the input up to (not including) the first frame of the given
// type, or the whole input when there is none.
inline size_t BytesBeforeFrameOfType(const uint8_t* data, size_t size, uint16_t type) {
    size_t offset = 0;
    while (size - offset >= 6) {
        const uint32_t length = data[offset] | (data[offset + 1] << 8) | (data[offset + 2] << 16) |
                                (uint32_t{data[offset + 3]} << 24);
        const uint16_t frameType =
            static_cast<uint16_t>(data[offset + 4] | (data[offset + 5] << 8));
        if (frameType == type)
            return offset;
        if (length < 2 || length > size - offset - 4)
            break;
        offset += 4 + length;
    }
    return size;
}

} // namespace kinglet::fuzz
