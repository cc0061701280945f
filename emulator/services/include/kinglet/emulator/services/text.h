#pragma once
// UTF-16 text helpers shared by the services: conversions to and from the
// host's UTF-8 and the device's Windows-1252 code page, and the platform's
// case-insensitive comparison of names.

#include <cstdint>
#include <string>
#include <string_view>

namespace kinglet::emulator {

std::u16string utf16FromUtf8(std::string_view text);
std::string utf8FromUtf16(std::u16string_view text);

// Letter case folded the way the platform compares names (ASCII and Latin-1).
char16_t foldCase(char16_t c);
std::u16string foldCase(std::u16string_view text);
bool equalsNoCase(std::u16string_view a, std::u16string_view b);
bool startsWithNoCase(std::u16string_view text, std::u16string_view prefix);

// Pattern match with '*' and '?', case-insensitive; "*.*" matches every name,
// also names without a dot, as on the platform.
bool matchesWildcard(std::u16string_view pattern, std::u16string_view name);

// "0x%08X", as log lines show handles and addresses.
std::string hexWord(uint32_t value);

// Length of a NUL-terminated UTF-16 text, at most maxUnits.
size_t boundedLength(const char16_t* text, size_t maxUnits);

}  // namespace kinglet::emulator
