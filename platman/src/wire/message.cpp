/*
 * Encodes and decodes the protocol's fields and frames. Wider integers are built from 16-bit
 * halves, low half first, so the byte order does not depend on the host. Send puts a length and a
 * type before the payload; Receive takes them off again, and a Reader then walks the payload, with
 * Take guarding each advance of the offset.
 */
#include "wire/message.h"

#include <cstring>

namespace kinglet::platman::wire {

Writer& Writer::U16(uint16_t value) {
    m_bytes.push_back(static_cast<uint8_t>(value));
    m_bytes.push_back(static_cast<uint8_t>(value >> 8));
    return *this;
}

Writer& Writer::U32(uint32_t value) {
    U16(static_cast<uint16_t>(value));
    return U16(static_cast<uint16_t>(value >> 16));
}

Writer& Writer::U64(uint64_t value) {
    U32(static_cast<uint32_t>(value));
    return U32(static_cast<uint32_t>(value >> 32));
}

Writer& Writer::Bytes(const void* data, size_t size) {
    auto* bytes = static_cast<const uint8_t*>(data);
    m_bytes.insert(m_bytes.end(), bytes, bytes + size);
    return *this;
}

Writer& Writer::Text(std::u16string_view text) {
    U16(static_cast<uint16_t>(text.size()));
    for (char16_t c : text)
        U16(static_cast<uint16_t>(c));
    return *this;
}

bool Reader::Take(size_t size) {
    // m_offset never passes the size, so this subtraction cannot wrap, whereas m_offset + size
    // could overflow for a huge size.
    if (!m_good || m_bytes.size() - m_offset < size) {
        m_good = false;
        return false;
    }
    return true;
}

uint16_t Reader::U16() {
    if (!Take(2))
        return 0;
    uint16_t value = static_cast<uint16_t>(m_bytes[m_offset] | (m_bytes[m_offset + 1] << 8));
    m_offset += 2;
    return value;
}

uint32_t Reader::U32() {
    // The low half gets its own statement because C++ does not fix which operand of | is evaluated
    // first.
    uint32_t low = U16();
    return low | (static_cast<uint32_t>(U16()) << 16);
}

uint64_t Reader::U64() {
    uint64_t low = U32();
    return low | (static_cast<uint64_t>(U32()) << 32);
}

bool Reader::Bytes(void* out, size_t size) {
    if (!Take(size))
        return false;
    std::memcpy(out, m_bytes.data() + m_offset, size);
    m_offset += size;
    return true;
}

void Reader::Skip(size_t size) {
    if (Take(size))
        m_offset += size;
}

std::u16string Reader::Text(uint32_t maxChars) {
    uint16_t count = U16();
    // The whole text is checked before it is allocated: a count of 3 needs 6 bytes to be left.
    if (count > maxChars || !Take(size_t{count} * 2)) {
        m_good = false;
        return {};
    }
    std::u16string text(count, u'\0');
    for (char16_t& c : text)
        c = static_cast<char16_t>(U16());
    return text;
}

Guid Reader::Identifier() {
    Guid guid;
    Bytes(guid.bytes.data(), guid.bytes.size());
    return guid;
}

Status Send(Socket& socket, uint16_t type, const std::vector<uint8_t>& payload) {
    Writer frame;
    // The length counts the type's 2 bytes but not its own 4, so a 10-byte payload has length 12
    // and makes a 16-byte frame.
    frame.U32(static_cast<uint32_t>(payload.size() + 2))
        .U16(type)
        .Bytes(payload.data(), payload.size());
    return socket.SendAll(frame.bytes().data(), frame.bytes().size());
}

Status Receive(Socket& socket, Message* message) {
    uint8_t prefix[6];
    // Only a close before the first byte counts as the end of the stream. If 1 byte arrives here,
    // ReceiveAll must fetch the other 3, and a close then is an abort.
    long first = socket.ReceiveSome(prefix, 4);
    if (first == 0)
        return kEndOfStream;
    if (first < 0)
        return kConnectionAborted;
    if (Status status = socket.ReceiveAll(prefix + first, static_cast<size_t>(4 - first));
        Failed(status))
        return status;
    uint32_t length =
        prefix[0] | (prefix[1] << 8) | (prefix[2] << 16) | (static_cast<uint32_t>(prefix[3]) << 24);
    // The lower bound also keeps length - 2 below from wrapping.
    if (length < 2 || length > kMaxBodyBytes)
        return kInvalidData;
    if (Status status = socket.ReceiveAll(prefix + 4, 2); Failed(status))
        return status;
    message->type = static_cast<uint16_t>(prefix[4] | (prefix[5] << 8));
    message->payload.resize(length - 2);
    return socket.ReceiveAll(message->payload.data(), message->payload.size());
}

} // namespace kinglet::platman::wire
