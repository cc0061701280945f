#pragma once
// NUL-terminated UTF-16 strings as device programs pass them. Conversions and
// the comparison of device names are the protocol's (kinglet/protocol/text.h).

#include <string>
#include <string_view>

namespace kinglet::device {

// Length of a NUL-terminated device string (0 for null).
size_t textLength(const char16_t* text);
std::u16string_view textView(const char16_t* text);

// Copies text into buffer of `capacity` units with its NUL, cutting it to fit;
// returns the units copied without the NUL (0 when capacity is 0).
size_t copyText(std::u16string_view text, char16_t* buffer, size_t capacity);

} // namespace kinglet::device
