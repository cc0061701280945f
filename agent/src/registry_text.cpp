/*
 * Builds the export text from registry data without touching the registry or keeping any state.
 * The path and section functions produce the bracketed key lines, and ValueLine produces one value
 * by choosing a form from its type. Types 1 and 4 get quoted text and a dword, and the rest go
 * through ByteList. The helpers accept data of any length, so a truncated value still yields a
 * complete line.
 */
#include "registry_text.h"

#include <array>

namespace kinglet::agent {
namespace {

constexpr char16_t kHexDigits[] = u"0123456789abcdef";

void AppendHexByte(std::u16string& text, uint8_t byte) {
    text += kHexDigits[byte >> 4];
    text += kHexDigits[byte & 0xF];
}

// Digits come out lowest first, so they are collected and then appended backwards. The do loop
// makes 0 yield "0", and ten places hold the largest value, 4294967295.
void AppendDecimal(std::u16string& text, uint32_t value) {
    std::array<char16_t, 10> digits{};
    std::size_t count = 0;
    do {
        digits[count++] = static_cast<char16_t>(u'0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count > 0) {
        text += digits[--count];
    }
}

// A string value's text: its units up to the first NUL inside the data.
std::u16string StringData(std::span<const uint8_t> data) {
    std::u16string text;
    // Units are read low byte first. The i + 1 test drops an odd last byte instead of reading past
    // the data.
    for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
        char16_t unit = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
        if (unit == u'\0') {
            break;
        }
        text += unit;
    }
    return text;
}

// Reads up to four bytes, lowest first; missing bytes count as 0 and extra ones are ignored. The
// bytes 34 12 give 0x1234.
uint32_t DwordData(std::span<const uint8_t> data) {
    uint32_t value = 0;
    for (std::size_t i = 0; i < data.size() && i < 4; ++i) {
        value |= static_cast<uint32_t>(data[i]) << (8 * i);
    }
    return value;
}

} // namespace

std::u16string StartingPath(std::u16string_view rootName, std::u16string_view keyPath) {
    std::u16string path(rootName);
    // Without a key path no backslash is added, so the root stands alone.
    if (!keyPath.empty()) {
        path += u'\\';
        path += keyPath;
    }
    return path;
}

std::u16string StartingLine(std::u16string_view startingPath) {
    return u"[" + std::u16string(startingPath) + u"]\r\n";
}

std::u16string SectionLine(std::u16string_view keyPath) {
    return u"\r\n[" + std::u16string(keyPath) + u"]\r\n";
}

std::u16string ErrorText() {
    return u"\r\nError\r\n";
}

std::u16string ByteList(std::span<const uint8_t> data) {
    std::u16string text;
    // Three units per byte, three per continuation (one for every 21 bytes, hence size / 7) and
    // two for the final line end. For 23 bytes that is 69 + 3 + 2 = 74, exactly what is written.
    text.reserve(data.size() * 3 + data.size() / 7 + 2);
    for (std::size_t i = 0; i < data.size(); ++i) {
        AppendHexByte(text, data[i]);
        text += u',';
        bool moreFollow = i + 1 < data.size();
        // Index 0 is also a multiple of 21 and must be excluded. With exactly 22 bytes, index 21
        // is the last one, so no continuation is left dangling.
        if (i != 0 && i % 21 == 0 && moreFollow) {
            text += u"\\\r\n";
        }
    }
    text += u"\r\n";
    return text;
}

std::u16string ValueLine(std::u16string_view name, uint32_t type, std::span<const uint8_t> data) {
    std::u16string line;
    if (name.empty()) {
        line = u"@ = ";
    } else {
        line = u"\"" + std::u16string(name) + u"\" = ";
    }
    if (type == 1) {
        line += u'"';
        line += StringData(data);
        line += u"\"\r\n";
    } else if (type == 4) {
        line += u"dword:";
        uint32_t value = DwordData(data);
        // Goes from the top four bits down, so there are always eight digits: 0x1234 becomes
        // 00001234.
        for (int shift = 28; shift >= 0; shift -= 4) {
            line += kHexDigits[(value >> shift) & 0xF];
        }
        line += u"\r\n";
    } else if (type == 3) {
        line += u"hex:";
        line += ByteList(data);
    } else {
        line += u"hex(";
        AppendDecimal(line, type);
        line += u"):";
        line += ByteList(data);
    }
    return line;
}

} // namespace kinglet::agent
