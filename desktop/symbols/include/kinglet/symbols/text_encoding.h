#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kinglet::symbols {

// The desktop's 8-bit strings are UTF-8 (the user's locale encoding).
std::string toUtf8(const std::wstring& text);
// Converts and cuts the result to maxChars wide characters; invalid UTF-8
// becomes U+FFFD rather than losing the whole string.
std::wstring toWide(std::string_view text, std::size_t maxChars = std::wstring::npos);

} // namespace kinglet::symbols

namespace kinglet::symbols {

// Cuts UTF-8 text to at most maxBytes without splitting a character.
std::string truncateUtf8(std::string text, std::size_t maxBytes);

} // namespace kinglet::symbols
