#include "agent_client.h"

#include "kinglet/protocol/request_header.h"

#include <cstring>

namespace kinglet::agent::testing {

void AgentClient::Log(char direction, const uint8_t* data, uint32_t count) {
    if (!m_keepTranscript) {
        return;
    }
    // Long replies are summed up after their first 64 bytes.
    constexpr uint32_t kShown = 64;
    constexpr char kDigits[] = "0123456789abcdef";
    m_transcript += direction;
    for (uint32_t i = 0; i < count && i < kShown; ++i) {
        m_transcript += ' ';
        m_transcript += kDigits[data[i] >> 4];
        m_transcript += kDigits[data[i] & 0xF];
    }
    if (count > kShown) {
        m_transcript += " ... (" + std::to_string(count) + " bytes)";
    }
    m_transcript += '\n';
}

bool AgentClient::SendRaw(std::span<const uint8_t> bytes) {
    // Logged before the send, so the transcript also shows a request whose sending failed.
    Log('>', bytes.data(), static_cast<uint32_t>(bytes.size()));
    return m_channel.send(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

bool AgentClient::Request(uint32_t command, uint32_t param, std::span<const uint8_t> payload) {
    protocol::RequestHeader header{command, param, static_cast<uint32_t>(payload.size())};
    auto encoded = header.Encode();
    Bytes bytes(reinterpret_cast<const uint8_t*>(encoded.data()),
                reinterpret_cast<const uint8_t*>(encoded.data()) + encoded.size());
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return SendRaw(bytes);
}

std::optional<Bytes> AgentClient::Receive(uint32_t count) {
    Bytes bytes(count);
    // A count of 0 succeeds without touching the channel, so an empty counted reply gives empty
    // bytes, not nullopt.
    if (count != 0 && !m_channel.receive(bytes.data(), count)) {
        if (m_keepTranscript) {
            m_transcript += "< (read of " + std::to_string(count) + " bytes failed)\n";
        }
        return std::nullopt;
    }
    Log('<', bytes.data(), count);
    return bytes;
}

std::optional<uint32_t> AgentClient::ReceiveU32() {
    auto bytes = Receive(4);
    if (!bytes) {
        return std::nullopt;
    }
    return U32At(*bytes, 0);
}

std::optional<Bytes> AgentClient::ReceiveCounted(uint32_t itemSize) {
    auto count = ReceiveU32();
    if (!count) {
        return std::nullopt;
    }
    return Receive(*count * itemSize);
}

std::optional<std::vector<Bytes>> AgentClient::ReceiveList(uint32_t size, protocol::EndMarker end) {
    std::vector<Bytes> records;
    for (;;) {
        auto record = Receive(size);
        if (!record) {
            return std::nullopt;
        }
        // The end record has the full record size and is taken from the stream before it is
        // recognised, so the next read starts at the next reply.
        if (end.Matches(reinterpret_cast<const std::byte*>(record->data()))) {
            return records;
        }
        records.push_back(std::move(*record));
    }
}

std::optional<std::size_t> AgentClient::CountList(uint32_t size, protocol::EndMarker end) {
    Bytes record(size);
    for (std::size_t count = 1;; ++count) {
        if (size == 0 || !m_channel.receive(record.data(), size)) {
            return std::nullopt;
        }
        Log('<', record.data(), size);
        if (end.Matches(reinterpret_cast<const std::byte*>(record.data()))) {
            return count;
        }
    }
}

std::optional<Bytes> AgentClient::ReceiveChunks(std::vector<uint32_t>* sizes) {
    Bytes all;
    for (;;) {
        auto count = ReceiveU32();
        if (!count) {
            return std::nullopt;
        }
        if (sizes != nullptr) {
            // The closing 0 is recorded too: chunks of 4096 and 100 bytes give the sizes 4096,
            // 100, 0.
            sizes->push_back(*count);
        }
        if (*count == 0) {
            return all;
        }
        auto chunk = Receive(*count);
        if (!chunk) {
            return std::nullopt;
        }
        all.insert(all.end(), chunk->begin(), chunk->end());
    }
}

void AppendU32(Bytes& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

void AppendText(Bytes& out, std::u16string_view text) {
    for (char16_t unit : text) {
        out.push_back(static_cast<uint8_t>(unit));
        out.push_back(static_cast<uint8_t>(unit >> 8));
    }
    out.push_back(0);
    out.push_back(0);
}

uint32_t U32At(const Bytes& bytes, std::size_t offset) {
    uint32_t value = 0;
    // The copy allows an unaligned offset; the caller must make sure that offset + 4 bytes are
    // there.
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

std::u16string TextAt(const Bytes& bytes, std::size_t offset, std::size_t units) {
    std::u16string text;
    // Stops at a NUL unit, after the given units or at the end of the bytes, whichever comes
    // first; half a unit at the end is ignored.
    for (std::size_t i = 0; i < units && offset + 2 * i + 1 < bytes.size(); ++i) {
        char16_t unit =
            static_cast<char16_t>(bytes[offset + 2 * i] | (bytes[offset + 2 * i + 1] << 8));
        if (unit == 0) {
            break;
        }
        text += unit;
    }
    return text;
}

std::u16string TextOf(const Bytes& utf16le) {
    std::u16string text;
    // Unlike TextAt, this keeps NUL units, so stray ones in an export show up in comparisons.
    for (std::size_t i = 0; i + 1 < utf16le.size(); i += 2) {
        text += static_cast<char16_t>(utf16le[i] | (utf16le[i + 1] << 8));
    }
    return text;
}

} // namespace kinglet::agent::testing
