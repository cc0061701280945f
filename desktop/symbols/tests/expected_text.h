// Expected texts of the symbol window models' tests, composed printf-style as
// UTF-8 or as the window's UTF-16 text.
#pragma once

#include "kinglet/protocol/text.h"

#include <cstdio>
#include <string>

namespace kinglet::symbols::testing {

std::string Format(const char* pattern, auto... values) {
    char text[1024];
    std::snprintf(text, sizeof text, pattern, values...);
    return text;
}

std::u16string Format16(const char* pattern, auto... values) {
    return protocol::Utf8ToUtf16(Format(pattern, values...));
}

} // namespace kinglet::symbols::testing
