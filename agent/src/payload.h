// Reading request payloads. The loop zero-pads every payload buffer
// (payload_buffer.h), so a string that starts at an even offset always ends
// inside it and a short payload reads as zeros.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

namespace kinglet::agent {

inline uint32_t PayloadU32(const uint8_t* payload, std::size_t offset) {
    uint32_t value;
    std::memcpy(&value, payload + offset, sizeof value);
    return value;
}

// The NUL-terminated UTF-16 string at `at`; *next (when given) gets the
// position behind its NUL.
inline std::u16string PayloadString(const uint8_t* at, const uint8_t** next = nullptr) {
    std::u16string text;
    for (;;) {
        char16_t unit;
        std::memcpy(&unit, at, sizeof unit);
        at += sizeof unit;
        if (unit == u'\0') {
            break;
        }
        text += unit;
    }
    if (next != nullptr) {
        *next = at;
    }
    return text;
}

} // namespace kinglet::agent
