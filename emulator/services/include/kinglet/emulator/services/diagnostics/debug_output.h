#pragma once
// The kernel debug output's formatting: printf over UTF-16 with %s (a
// char16_t string), %c, %d, %i, %u, %x, %X, %p and %%, the flags '-' and
// '0', a width and, for %s, a precision. Anything else is copied as written.

#include <cstdarg>
#include <string>

namespace kinglet::emulator {

std::u16string formatDebugText(const char16_t* format, va_list arguments);
std::u16string formatDebugTextOf(const char16_t* format, ...);

} // namespace kinglet::emulator
