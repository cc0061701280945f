// A small desktop end of the wire protocol for tests: requests out, replies
// in, over any byte channel, with a transcript of every byte both ways.
#pragma once

#include "kinglet/protocol/record.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace kinglet::agent::testing {

using Bytes = std::vector<uint8_t>;

// The channel: send all bytes, or receive exactly count bytes; false on failure.
struct ByteChannel {
    std::function<bool(const uint8_t* data, uint32_t count)> send;
    std::function<bool(uint8_t* data, uint32_t count)> receive;
};

class AgentClient {
public:
    explicit AgentClient(ByteChannel channel) : m_channel(std::move(channel)) {}

    bool Request(uint32_t command, uint32_t param, std::span<const uint8_t> payload = {});
    bool SendRaw(std::span<const uint8_t> bytes);

    std::optional<Bytes> Receive(uint32_t count);
    std::optional<uint32_t> ReceiveU32();
    // u32 n, then n * itemSize bytes.
    std::optional<Bytes> ReceiveCounted(uint32_t itemSize = 1);
    // Records of `size` up to the end record (which is not returned).
    std::optional<std::vector<Bytes>> ReceiveList(uint32_t size, protocol::EndMarker end);
    // The same records read one by one into one buffer and only counted (the
    // end record with them), as a benchmark's reader that keeps nothing.
    std::optional<std::size_t> CountList(uint32_t size, protocol::EndMarker end);
    // Chunks of u32 n and n bytes up to n = 0; the chunk sizes go to *sizes.
    std::optional<Bytes> ReceiveChunks(std::vector<uint32_t>* sizes = nullptr);

    // "> " lines for bytes sent, "< " lines for bytes received, in hex.
    const std::string& transcript() const { return m_transcript; }
    // Benchmarks turn the transcript off so that only the exchange is timed.
    void KeepTranscript(bool keep) { m_keepTranscript = keep; }

private:
    void Log(char direction, const uint8_t* data, uint32_t count);

    ByteChannel m_channel;
    std::string m_transcript;
    bool m_keepTranscript = true;
};

// Payload builders.
void AppendU32(Bytes& out, uint32_t value);
void AppendText(Bytes& out, std::u16string_view text); // with its NUL unit
uint32_t U32At(const Bytes& bytes, std::size_t offset);
std::u16string TextAt(const Bytes& bytes, std::size_t offset, std::size_t units);
std::u16string TextOf(const Bytes& utf16le);

// A received record read through its view; a record shorter than the view
// fails the test that reads it.
template <class View> View As(const Bytes& record) {
    if (record.size() < View::kSize) {
        throw std::length_error("a record shorter than its view");
    }
    return View(record.data());
}

// True when every byte of a field of the record is zero.
template <class View, class Field> bool FieldIsZero(const View& view, Field field) {
    const auto bytes = view.bytes().subspan(field.offset, field.size());
    return std::all_of(bytes.begin(), bytes.end(), [](std::byte b) { return b == std::byte{0}; });
}

} // namespace kinglet::agent::testing
