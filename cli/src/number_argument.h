// Numbers as the terminal's arguments give them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kinglet::cli {

// A number in decimal or with a 0x prefix in hexadecimal, all 32 bits.
std::optional<uint32_t> ParseNumber(std::string_view text);

} // namespace kinglet::cli
