/*
 * Reads a whole string as an unsigned 32-bit number.
 */
#include "number_argument.h"

#include <charconv>

namespace kinglet::cli {

std::optional<uint32_t> ParseNumber(std::string_view text) {
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // Trailing characters, signs and values above 0xFFFFFFFF are refused; a bare "0x" stays
    // decimal and fails at the x.
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

} // namespace kinglet::cli
