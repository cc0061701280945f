#pragma once
// UTF-16 text of the device: conversions for host paths and logs, and the
// case-insensitive comparison of the device's names (ASCII letters fold).

#include <string>
#include <string_view>

namespace kinglet::device {

std::string toUtf8(std::u16string_view text);
std::u16string toUtf16(std::string_view text);

char16_t foldCase(char16_t unit);
std::u16string folded(std::u16string_view text);
bool equalsFolded(std::u16string_view a, std::u16string_view b);

// Length of a NUL-terminated device string (0 for null).
size_t textLength(const char16_t* text);
std::u16string_view textView(const char16_t* text);

// Copies text into buffer of `capacity` units with its NUL, cutting it to fit;
// returns the units copied without the NUL (0 when capacity is 0).
size_t copyText(std::u16string_view text, char16_t* buffer, size_t capacity);

}  // namespace kinglet::device
