// A list of name and value pairs, as the information dialogs show them and
// kinglet prints them. Texts are UTF-8.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace kinglet::tools {

struct NameValueRow {
    std::string name;
    std::string value;

    bool operator==(const NameValueRow&) const = default;
};

using NameValueRows = std::vector<NameValueRow>;

// printf-style formatting of one value; values are short (at most 255 bytes kept).
__attribute__((format(printf, 1, 2))) inline std::string FormatValue(const char* format, ...) {
    char text[256];
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    return length < 0 ? std::string() : std::string(text);
}

} // namespace kinglet::tools
