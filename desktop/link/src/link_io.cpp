/*
 * Gives the request operations whole-or-nothing transfers on the active link and a builder for
 * their payloads. ConnectedLink picks the link, Notify sends requests that have no reply, and the
 * read helpers take replies apart. A transfer that fails or falls short leaves the link closed, so
 * callers can just return.
 */
#include "link_io.h"

#include "kinglet/link/link_access.h"
#include "kinglet/link/requests.h"
#include "kinglet/protocol/byte_order.h"

namespace kinglet::link::detail {

CDeviceLink* ConnectedLink() {
    CDeviceLink* link = GetLink();
    return (link && link->IsConnected()) ? link : nullptr;
}

// A short transfer leaves the stream out of step with the agent; nothing
// after it could be matched to its request any more, so the link is closed as
// on a failed one.
static void CloseAfterShortTransfer(CDeviceLink* link) {
    // Read and Write already disconnect on a failed status; this catches the transfer that
    // succeeded with too few bytes.
    if (link->IsConnected())
        link->Disconnect(false);
}

bool WriteExact(CDeviceLink* link, const void* bytes, uint32_t count) {
    uint32_t written = 0;
    if (platman::Succeeded(link->Write(bytes, count, &written)) && written == count)
        return true;
    CloseAfterShortTransfer(link);
    return false;
}

bool ReadExact(CDeviceLink* link, void* bytes, uint32_t count) {
    uint32_t read = 0;
    if (platman::Succeeded(link->Read(bytes, count, &read)) && read == count)
        return true;
    CloseAfterShortTransfer(link);
    return false;
}

std::optional<uint32_t> ReadU32(CDeviceLink* link) {
    std::byte bytes[4];
    if (!ReadExact(link, bytes, sizeof bytes))
        return std::nullopt;
    return protocol::LoadLE<uint32_t>(bytes);
}

bool Notify(uint32_t command, uint32_t param) {
    CDeviceLink* link = ConnectedLink();
    return link && SendRequest(link, command, param, nullptr, 0);
}

bool Notify(uint32_t command, uint32_t param, const Payload& payload) {
    CDeviceLink* link = ConnectedLink();
    return link && SendRequest(link, command, param, payload.data(), payload.size());
}

std::optional<uint32_t> ReadCount(CDeviceLink* link, uint64_t limit) {
    const auto count = ReadU32(link);
    // A count equal to the limit passes. The limit is 64 bits wide, so a larger computed bound is
    // compared without being cut.
    if (count && *count > limit) {
        link->Disconnect(false);
        return std::nullopt;
    }
    return count;
}

Payload& Payload::U32(uint32_t value) {
    // An offset is kept, not a pointer, because resize may move the bytes.
    const size_t at = m_bytes.size();
    m_bytes.resize(at + 4);
    protocol::StoreLE<uint32_t>(m_bytes.data() + at, value);
    return *this;
}

Payload& Payload::Unit(char16_t unit) {
    const size_t at = m_bytes.size();
    m_bytes.resize(at + 2);
    protocol::StoreLE<char16_t>(m_bytes.data() + at, unit);
    return *this;
}

Payload& Payload::Text(std::u16string_view text) {
    for (char16_t unit : text)
        Unit(unit);
    return Nul();
}

Payload& Payload::Nul() {
    return Unit(u'\0');
}

Payload& Payload::TextField(std::u16string_view text, size_t units) {
    // "ab" in a field of 4 gives a, b and two zero units, 8 bytes in all. Text that fills the
    // field gets no NUL.
    for (size_t i = 0; i < units; ++i)
        Unit(i < text.size() ? text[i] : u'\0');
    return *this;
}

} // namespace kinglet::link::detail
