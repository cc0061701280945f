/*
 * Sizes and zeroes the buffer for a request's payload, choosing between the fixed block and an
 * allocated one.
 */
#include "payload_buffer.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace kinglet::agent {

std::size_t PayloadBufferSize(uint32_t length) {
    // A length of 524 gives 524 + 4 = 528 and fits the fixed block; 525 rounds up to 526, gives
    // 530 and is allocated.
    const std::size_t wholeUnits = (static_cast<std::size_t>(length) + 1u) & ~std::size_t{1};
    return std::max<std::size_t>(wholeUnits + 2 * sizeof(char16_t), kPayloadFloor);
}

bool PayloadBuffer::Prepare(uint32_t length) {
    const std::size_t size = PayloadBufferSize(length);
    if (size <= sizeof m_fixed) {
        m_allocated.reset();
        m_data = m_fixed;
        m_size = sizeof m_fixed;
    } else {
        m_allocated.reset(new (std::nothrow) uint8_t[size]);
        if (!m_allocated)
            return false;
        m_data = m_allocated.get();
        m_size = size;
    }
    std::memset(m_data, 0, m_size);
    return true;
}

} // namespace kinglet::agent
