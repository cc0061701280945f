#pragma once
// Text helpers of the profile reader.

#include <cstdint>
#include <optional>
#include <string>

namespace kinglet::emulator {

std::u16string utf8ToUtf16(const std::string& text);
std::string utf16ToUtf8(const std::u16string& text);
std::u16string lowerCase(std::u16string text);  // ASCII letters only, as the device's file names compare
// "YYYY-MM-DDThh:mm:ssZ" as a file time (100 ns units since 1601), or nothing.
std::optional<uint64_t> parseIsoTime(const std::string& text);

}  // namespace kinglet::emulator
