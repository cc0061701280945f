// 16-byte identifiers in the Windows GUID memory layout: the first three
// groups little-endian, the last eight bytes as written.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kinglet::platman {

struct Guid {
    std::array<uint8_t, 16> bytes{};

    friend bool operator==(const Guid&, const Guid&) = default;
    friend auto operator<=>(const Guid&, const Guid&) = default;
};

// Parses "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (braces optional).
std::optional<Guid> ParseGuid(std::string_view text);
// Formats as "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case.
std::string FormatGuid(const Guid& guid);

// The identifier of the stream between the desktop and the Kinglet agent.
Guid KingletStreamId();

} // namespace kinglet::platman
