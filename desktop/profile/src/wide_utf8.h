// Conversion between the desktop's wide strings and the UTF-8 of its files.
#pragma once

#include <string>
#include <string_view>

namespace kinglet::shell {

// Invalid code points and malformed sequences become U+FFFD.
std::string WideToUtf8(std::wstring_view text);
std::wstring Utf8ToWide(std::string_view text);

} // namespace kinglet::shell
