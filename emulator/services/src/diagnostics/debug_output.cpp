/*
 * Formats debug text in the manner of printf, for 16-bit strings and a small set of conversions.
 * Each conversion is read as flags, width, precision and a letter; numbers are made as narrow
 * text, widened and then padded.
 */
#include "kinglet/emulator/services/diagnostics/debug_output.h"

#include <cstdint>
#include <cstdio>

namespace kinglet::emulator {
namespace {

// The fill goes before the piece; padding on the right uses spaces, as zeros there would change a
// number. "5" in width 3 with zero fill becomes "005", or "5" and two spaces when left-aligned. A
// longer piece is not cut.
void pad(std::u16string& out, const std::u16string& piece, size_t width, bool left, char16_t fill) {
    if (!left && piece.size() < width)
        out.append(width - piece.size(), fill);
    out += piece;
    if (left && piece.size() < width)
        out.append(width - piece.size(), u' ');
}

std::u16string widen(const char* text) {
    std::u16string out;
    // Going through unsigned char keeps a byte such as 0xE9 as 0x00E9 where char is signed.
    for (; *text; ++text)
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(*text)));
    return out;
}

} // namespace

std::u16string formatDebugText(const char16_t* format, va_list arguments) {
    std::u16string out;
    for (const char16_t* p = format; *p; ++p) {
        if (*p != u'%') {
            out.push_back(*p);
            continue;
        }
        // Keeps the position of the percent sign so that an unknown conversion can be copied as
        // written.
        const char16_t* start = p++;
        bool left = false, zero = false;
        // Leading zeros are taken as a flag, so "%08X" is zero fill with width 8.
        for (; *p == u'-' || *p == u'0'; ++p)
            (*p == u'-' ? left : zero) = true;
        size_t width = 0;
        for (; *p >= u'0' && *p <= u'9'; ++p)
            width = width * 10 + (*p - u'0');
        // Without a point there is no limit, while a point without digits means 0. Only %s uses
        // the value.
        size_t precision = SIZE_MAX;
        if (*p == u'.') {
            precision = 0;
            for (++p; *p >= u'0' && *p <= u'9'; ++p)
                precision = precision * 10 + (*p - u'0');
        }
        // Room for the longest number, "-2147483648"; the width is added later by pad() and does
        // not count here.
        char number[32];
        char16_t fill = zero && !left ? u'0' : u' ';
        switch (*p) {
        case u's': {
            const char16_t* s = va_arg(arguments, const char16_t*);
            std::u16string piece = s ? std::u16string(s) : u"(null)";
            if (piece.size() > precision)
                piece.resize(precision);
            pad(out, piece, width, left, u' ');
            break;
        }
        case u'c':
            // A character passed through variable arguments arrives as an int, so it must be read
            // as one.
            pad(out, std::u16string(1, static_cast<char16_t>(va_arg(arguments, int))), width, left,
                u' ');
            break;
        case u'd':
        case u'i':
            std::snprintf(number, sizeof number, "%d", va_arg(arguments, int));
            pad(out, widen(number), width, left, fill);
            break;
        case u'u':
            std::snprintf(number, sizeof number, "%u", va_arg(arguments, unsigned));
            pad(out, widen(number), width, left, fill);
            break;
        case u'x':
        case u'X':
            std::snprintf(number, sizeof number, *p == u'x' ? "%x" : "%X",
                          va_arg(arguments, unsigned));
            pad(out, widen(number), width, left, fill);
            break;
        case u'p':
            // Prints the low 32 bits of the pointer as eight digits, so on a 64-bit host
            // 0x100002000 appears as 00002000.
            std::snprintf(
                number, sizeof number, "%08X",
                static_cast<unsigned>(reinterpret_cast<uintptr_t>(va_arg(arguments, void*))));
            pad(out, widen(number), width, left, u' ');
            break;
        case u'%':
            out.push_back(u'%');
            break;
        default:
            // Not a conversion this output knows: keep the text as written.
            out.append(start, p + (*p ? 1 : 0));
            // The format ended inside a conversion, as in "50%". Returning here keeps the loop's
            // step from moving past the terminator.
            if (!*p)
                return out;
            break;
        }
    }
    return out;
}

std::u16string formatDebugTextOf(const char16_t* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::u16string out = formatDebugText(format, arguments);
    va_end(arguments);
    return out;
}

} // namespace kinglet::emulator
