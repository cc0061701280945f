/*
 * Gathers text in a fixed buffer and sends it as length-prefixed chunks. The first failed write is
 * remembered, and later calls then send nothing and return false. Append can leave a partial chunk
 * behind, so Finish must follow the last Append.
 */
#include "export_chunks.h"

#include "stream_io.h"

#include <cstring>

namespace kinglet::agent {

bool ExportChunks::SendChunk(uint32_t count) {
    if (!m_failed) {
        m_failed = !WriteU32(m_stream, count) || !WriteBytes(m_stream, m_buffer.data(), count);
    }
    m_filled = 0;
    return !m_failed;
}

bool ExportChunks::Append(std::u16string_view piece) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(piece.data());
    std::size_t left = piece.size() * sizeof(char16_t);
    while (left > 0 && !m_failed) {
        std::size_t room = kChunkSize - m_filled;
        std::size_t take = left < room ? left : room;
        std::memcpy(m_buffer.data() + m_filled, bytes, take);
        m_filled += static_cast<uint32_t>(take);
        bytes += take;
        left -= take;
        // Sending at once keeps room above zero: 5,000 bytes send 4,096 and leave 904.
        if (m_filled == kChunkSize) {
            SendChunk(kChunkSize);
        }
    }
    return !m_failed;
}

bool ExportChunks::Finish() {
    if (m_filled != 0) {
        SendChunk(m_filled);
    }
    if (!m_failed) {
        m_failed = !WriteU32(m_stream, 0);
    }
    return !m_failed;
}

} // namespace kinglet::agent
