// The messages between the desktop's connection and the device's connection
// service (docs/platman-protocol.md): little-endian, length-prefixed frames
// whose lengths are checked before anything is allocated.
#pragma once

#include "kinglet/platman/guid.h"
#include "kinglet/platman/status.h"
#include "wire/socket.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kinglet::platman::wire {

constexpr uint32_t kMagic = 0x4D4C504B; // "KPLM"
constexpr uint16_t kVersion = 1;

constexpr uint32_t kMaxBodyBytes = 64 * 1024 + 64; // a data chunk and its header
constexpr uint32_t kMaxChunkBytes = 64 * 1024;
constexpr uint32_t kMaxTokenBytes = 256;
constexpr uint32_t kMaxPathChars = 260;
constexpr uint64_t kMaxCopyBytes = 512ull * 1024 * 1024;

enum class Type : uint16_t {
    Hello = 1,
    DeviceInformation = 2,
    FileInformation = 3,
    CopyBegin = 4,
    CopyData = 5,
    CopyEnd = 6,
    Launch = 7,
    OpenStream = 8,
};
constexpr uint16_t kReplyBit = 0x8000;

struct Message {
    uint16_t type = 0;
    std::vector<uint8_t> payload;
};

// Builds a payload field by field.
class Writer {
public:
    Writer& U16(uint16_t value);
    Writer& U32(uint32_t value);
    Writer& U64(uint64_t value);
    Writer& I32(int32_t value) { return U32(static_cast<uint32_t>(value)); }
    Writer& Bytes(const void* data, size_t size);
    Writer& Text(std::u16string_view text); // u16 count, UTF-16LE characters
    Writer& Identifier(const Guid& guid) { return Bytes(guid.bytes.data(), 16); }
    std::vector<uint8_t>& bytes() { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

// Reads a payload field by field; any read past the end marks it bad, and
// every later read then yields zero.
class Reader {
public:
    explicit Reader(const std::vector<uint8_t>& bytes) : m_bytes(bytes) {}
    uint16_t U16();
    uint32_t U32();
    uint64_t U64();
    int32_t I32() { return static_cast<int32_t>(U32()); }
    bool Bytes(void* out, size_t size);
    // A text of at most maxChars characters; longer counts mark the reader bad.
    std::u16string Text(uint32_t maxChars = kMaxPathChars);
    Guid Identifier();
    // True when every field was present and nothing is left over.
    bool Complete() const { return m_good && m_offset == m_bytes.size(); }
    bool good() const { return m_good; }
    size_t remaining() const { return m_good ? m_bytes.size() - m_offset : 0; }
    const uint8_t* cursor() const { return m_bytes.data() + m_offset; }
    void Skip(size_t size);

private:
    bool Take(size_t size);
    const std::vector<uint8_t>& m_bytes;
    size_t m_offset = 0;
    bool m_good = true;
};

Status Send(Socket& socket, uint16_t type, const std::vector<uint8_t>& payload);
inline Status Send(Socket& socket, Type type, Writer& writer) {
    return Send(socket, static_cast<uint16_t>(type), writer.bytes());
}
inline Status SendReply(Socket& socket, Type type, Writer& writer) {
    return Send(socket, static_cast<uint16_t>(type) | kReplyBit, writer.bytes());
}
// The peer closed the connection between two frames.
constexpr Status kEndOfStream = FromWin32(38);

// Receives one frame. kInvalidData for a length outside 2..kMaxBodyBytes
// (nothing is allocated for it), kEndOfStream when the peer closed between
// frames, kConnectionAborted when it went away in the middle of one.
Status Receive(Socket& socket, Message* message);

} // namespace kinglet::platman::wire
