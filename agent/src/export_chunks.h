// The export's transport: text goes through a 4,096-byte buffer and leaves as
// chunks of u32 n and n bytes (4,096 for every chunk but the last), ended by
// a u32 0.
#pragma once

#include "ceapi/transport.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace kinglet::agent {

class ExportChunks {
public:
    static constexpr uint32_t kChunkSize = 4096;

    explicit ExportChunks(ceapi::TransportStream& stream) : m_stream(stream) {}

    // Appends the piece's UTF-16LE bytes, sending each buffer that fills up.
    // False once a write has failed; nothing more is sent after that.
    bool Append(std::u16string_view piece);
    // Sends what is left (when anything is) and the closing u32 0.
    bool Finish();

    bool failed() const { return m_failed; }

private:
    bool SendChunk(uint32_t count);

    ceapi::TransportStream& m_stream;
    std::array<uint8_t, kChunkSize> m_buffer{};
    uint32_t m_filled = 0;
    bool m_failed = false;
};

} // namespace kinglet::agent
