// The buffer one request's payload is read into.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace kinglet::agent {

// Every payload buffer holds at least this many bytes (zeros behind the
// payload): the largest fixed payload layout (CMD_LOAD_MODULE's 524 bytes) plus
// a NUL unit, so that no handler reads outside the buffer.
inline constexpr uint32_t kPayloadFloor = 528;

// The bytes a payload of this length is given: its length rounded up to whole
// UTF-16 units, plus two NUL units, and never less than kPayloadFloor. A string
// that starts at an even offset inside the payload therefore always ends
// inside the buffer, whatever the payload's length, and so does a second one
// read right behind it (CMD_FIND_FILES: the pattern, then the folder).
std::size_t PayloadBufferSize(uint32_t length);

// Zero-filled; payloads that fit the floor use a fixed block, larger ones a
// block of their own.
class PayloadBuffer {
public:
    PayloadBuffer() = default;
    PayloadBuffer(const PayloadBuffer&) = delete;
    PayloadBuffer& operator=(const PayloadBuffer&) = delete;

    // Makes room for a payload of this length, all zeros; false when the block
    // cannot be had.
    bool Prepare(uint32_t length);
    uint8_t* Data() { return m_data; }
    std::size_t Size() const { return m_size; }

private:
    alignas(8) uint8_t m_fixed[kPayloadFloor] = {};
    std::unique_ptr<uint8_t[]> m_allocated;
    uint8_t* m_data = m_fixed;
    std::size_t m_size = sizeof m_fixed;
};

} // namespace kinglet::agent
