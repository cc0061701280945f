// A record-list reply: fixed-size records, then the end record (zeros with the
// list's marker in the first u32). After a failed write nothing more is sent.
#pragma once

#include "ceapi/transport.h"
#include "stream_io.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace kinglet::agent {

class ListReply {
public:
    ListReply(ceapi::TransportStream& stream, uint32_t recordSize, uint32_t endMarker = 0)
        : m_stream(stream), m_recordSize(recordSize), m_endMarker(endMarker) {}

    // False once a write has failed.
    bool Add(const void* record) {
        if (!m_failed) {
            m_failed = !WriteBytes(m_stream, record, m_recordSize);
        }
        return !m_failed;
    }

    bool failed() const { return m_failed; }

    void Finish() {
        if (m_failed) {
            return;
        }
        std::vector<uint8_t> end(m_recordSize, 0);
        std::memcpy(end.data(), &m_endMarker, sizeof m_endMarker);
        m_failed = !WriteBytes(m_stream, end.data(), m_recordSize);
    }

private:
    ceapi::TransportStream& m_stream;
    uint32_t m_recordSize;
    uint32_t m_endMarker;
    bool m_failed = false;
};

} // namespace kinglet::agent
