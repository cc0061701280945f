// A transport stream over memory: reads come from a prepared byte string,
// writes are collected; a write can be made to fail after some calls.
#pragma once

#include "ceapi/transport.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kinglet::agent::testing {

// Each successful write is kept twice: its bytes in one run, its size in a list that shows how the
// writes were split.
class MemoryStream final : public ceapi::TransportStream {
public:
    void destroy(uint32_t) override {}
    int32_t close() override { return 0; }
    int32_t write(const void* buffer, uint32_t count) override {
        // A refused write leaves no trace in the records, and the counter stays at 0, so all later
        // writes fail too.
        if (m_writesLeft == 0) {
            return -1;
        }
        --m_writesLeft;
        const auto* bytes = static_cast<const uint8_t*>(buffer);
        m_written.insert(m_written.end(), bytes, bytes + count);
        m_writeSizes.push_back(count);
        return static_cast<int32_t>(count);
    }
    int32_t read(void* buffer, uint32_t count, uint32_t* bytesRead) override {
        // The end of the input is an error, not a read of 0 bytes, and *bytesRead is left as it
        // was.
        if (m_readAt >= m_input.size()) {
            return -1;
        }
        // The last read may be short: 10 bytes read 8 at a time give 8, then 2, then -1.
        uint32_t take =
            static_cast<uint32_t>(std::min<std::size_t>(count, m_input.size() - m_readAt));
        std::memcpy(buffer, m_input.data() + m_readAt, take);
        m_readAt += take;
        *bytesRead = take;
        return static_cast<int32_t>(take);
    }

    // The read position is not rewound, so set the input before the first read.
    void SetInput(std::vector<uint8_t> input) { m_input = std::move(input); }
    void FailWritesAfter(std::size_t calls) { m_writesLeft = calls; }

    const std::vector<uint8_t>& written() const { return m_written; }
    const std::vector<uint32_t>& writeSizes() const { return m_writeSizes; }

private:
    std::vector<uint8_t> m_input;
    std::size_t m_readAt = 0;
    std::vector<uint8_t> m_written;
    std::vector<uint32_t> m_writeSizes;
    // The default is so large that writes do not fail in practice.
    std::size_t m_writesLeft = SIZE_MAX;
};

} // namespace kinglet::agent::testing
