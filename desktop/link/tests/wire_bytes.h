// Building the byte strings that tests expect on the wire or script as replies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace kinglet::link::testing {

class Wire {
public:
    Wire& U32(uint32_t value) {
        for (int i = 0; i < 4; ++i)
            m_bytes.push_back(std::byte((value >> (8 * i)) & 0xFF));
        return *this;
    }
    Wire& U16(uint16_t value) {
        m_bytes.push_back(std::byte(value & 0xFF));
        m_bytes.push_back(std::byte(value >> 8));
        return *this;
    }
    Wire& Header(uint32_t command, uint32_t param, uint32_t length) {
        return U32(command).U32(param).U32(length);
    }
    // UTF-16LE units, without a terminator.
    Wire& Units(std::u16string_view text) {
        for (char16_t unit : text)
            U16(unit);
        return *this;
    }
    Wire& Zeros(size_t count) {
        m_bytes.insert(m_bytes.end(), count, std::byte{0});
        return *this;
    }
    Wire& Fill(size_t count, uint8_t value) {
        m_bytes.insert(m_bytes.end(), count, std::byte{value});
        return *this;
    }
    // Bytes as they are, for 8-bit text and raw blocks.
    Wire& Raw(const void* data, size_t count) {
        const auto* bytes = static_cast<const std::byte*>(data);
        m_bytes.insert(m_bytes.end(), bytes, bytes + count);
        return *this;
    }
    Wire& Append(const std::vector<std::byte>& bytes) {
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
        return *this;
    }
    // A whole record, built through its writable view.
    template <class Record> Wire& Append(const Record& record) {
        const auto bytes = record.bytes();
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
        return *this;
    }

    operator std::vector<std::byte>() const { return m_bytes; }
    const std::vector<std::byte>& bytes() const { return m_bytes; }
    size_t size() const { return m_bytes.size(); }

private:
    std::vector<std::byte> m_bytes;
};

} // namespace kinglet::link::testing
