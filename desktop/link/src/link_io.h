// Transfer steps shared by the request operations.
#pragma once

#include "kinglet/link/device_link.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace kinglet::link::detail {

// The active link when it is connected, else null.
CDeviceLink* ConnectedLink();

// Writes all bytes; false on a failed or short write.
bool WriteExact(CDeviceLink* link, const void* bytes, uint32_t count);
// Reads exactly count bytes; false on a failed or short read.
bool ReadExact(CDeviceLink* link, void* bytes, uint32_t count);
std::optional<uint32_t> ReadU32(CDeviceLink* link);
// The count that starts a reply; nothing when it failed to arrive or exceeds
// `limit`. Such a count ends the exchange: the rest of the reply cannot be
// trusted or skipped, so the link is closed.
std::optional<uint32_t> ReadCount(CDeviceLink* link, uint64_t limit);

class Payload;
// A request without reply on the active link: false when it is not connected
// or the request was not written whole.
bool Notify(uint32_t command, uint32_t param);
bool Notify(uint32_t command, uint32_t param, const Payload& payload);

// Builds a request payload: little-endian words and UTF-16 text.
class Payload {
public:
    Payload& U32(uint32_t value);
    // The text's units followed by one NUL.
    Payload& Text(std::u16string_view text);
    Payload& Nul();
    // Exactly `units` units: the text cut to that width, zero-filled behind it.
    Payload& TextField(std::u16string_view text, size_t units);

    const std::byte* data() const { return m_bytes.data(); }
    uint32_t size() const { return static_cast<uint32_t>(m_bytes.size()); }

private:
    Payload& Unit(char16_t unit);
    std::vector<std::byte> m_bytes;
};

} // namespace kinglet::link::detail
