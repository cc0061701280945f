// UTF-8 text composed printf-style, and cut to a byte limit.
#pragma once

#include <cstdio>
#include <string>

namespace kinglet::symbols {

// printf-style formatting into UTF-8 text of any length.
template <typename... Values> std::string formatted(const char* pattern, Values... values) {
    const int length = std::snprintf(nullptr, 0, pattern, values...);
    if (length <= 0)
        return {};
    std::string text(std::size_t(length), '\0');
    std::snprintf(text.data(), text.size() + 1, pattern, values...);
    return text;
}

// Cuts UTF-8 text to at most maxBytes without splitting a character.
inline std::string truncateUtf8(std::string text, std::size_t maxBytes) {
    if (text.size() <= maxBytes)
        return text;
    std::size_t end = maxBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
    return text;
}

} // namespace kinglet::symbols
