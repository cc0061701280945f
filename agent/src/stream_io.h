// Whole-buffer reads and writes on the agent's end of the stream.
#pragma once

#include "ceapi/transport.h"

#include <cstdint>

namespace kinglet::agent {

// One write of count bytes; false when the transport reports failure.
inline bool WriteBytes(ceapi::TransportStream& stream, const void* data, uint32_t count) {
    return stream.write(data, count) >= 0;
}

inline bool WriteU32(ceapi::TransportStream& stream, uint32_t value) {
    return WriteBytes(stream, &value, sizeof value);
}

// One read of count bytes; false when the transport reports failure. bytesRead
// (may be null) gets what the transport delivered.
inline bool ReadBytes(ceapi::TransportStream& stream, void* data, uint32_t count,
                      uint32_t* bytesRead = nullptr) {
    uint32_t got = 0;
    bool ok = stream.read(data, count, &got) >= 0;
    if (bytesRead != nullptr) {
        *bytesRead = ok ? got : 0;
    }
    return ok;
}

// A read that must deliver all count bytes.
inline bool ReadExactly(ceapi::TransportStream& stream, void* data, uint32_t count) {
    uint32_t got = 0;
    return ReadBytes(stream, data, count, &got) && got == count;
}

} // namespace kinglet::agent
