#include "kinglet/protocol/text.h"

#include <algorithm>
#include <array>

namespace kinglet::protocol {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Writes the code point's UTF-8 bytes at `p`; returns the end.
char* EncodeUtf8(char* p, char32_t cp) {
    if (cp < 0x80) {
        *p++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *p++ = static_cast<char>(0xC0 | (cp >> 6));
        *p++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *p++ = static_cast<char>(0xE0 | (cp >> 12));
        *p++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *p++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *p++ = static_cast<char>(0xF0 | (cp >> 18));
        *p++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *p++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *p++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return p;
}

void AppendUtf8(std::string& out, char32_t cp) {
    char bytes[4];
    out.append(bytes, EncodeUtf8(bytes, cp));
}

void AppendUtf16(std::u16string& out, char32_t cp) {
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
    } else {
        // The 20 bits left after the subtraction are split in two halves of 10. U+1F600 leaves
        // 0xF600, which gives 0xD83D and 0xDC00 + 0x200 = 0xDE00.
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
}

// Decodes one UTF-8 sequence at text[pos]; advances pos past what it consumed.
// A malformed sequence consumes one byte and yields U+FFFD.
char32_t DecodeUtf8(std::string_view text, std::size_t& pos) {
    // The caller must ensure pos < text.size(). Each path below advances pos by at least one, so
    // the callers' loops end.
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    std::size_t extra = 0;
    char32_t cp = 0;
    // The smallest code point that needs this sequence length; a lower result means an overlong
    // encoding.
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1, cp = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, cp = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, cp = lead & 0x07, minimum = 0x10000;
    } else {
        ++pos;
        return kReplacement;
    }
    // The last byte of the sequence is at pos + extra, so that index must lie inside the text.
    if (pos + extra >= text.size()) {
        ++pos; // the sequence is cut off by the end of the text
        return kReplacement;
    }
    for (std::size_t i = 1; i <= extra; ++i) {
        const auto next = static_cast<unsigned char>(text[pos + i]);
        if ((next & 0xC0) != 0x80) {
            // Only the lead byte is skipped, so the byte that broke the sequence is decoded
            // afresh. E2 41 yields U+FFFD and then 'A'.
            ++pos;
            return kReplacement;
        }
        cp = (cp << 6) | (next & 0x3F);
    }
    // Rejects overlong forms (C0 80 decodes to 0, below 0x80), values past the Unicode range and
    // encoded surrogates (ED A0 80 decodes to U+D800).
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++pos;
        return kReplacement;
    }
    pos += extra + 1;
    return cp;
}

// The code points of bytes 0x80 to 0x9F; the rest of the code page is Latin-1.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

} // namespace

std::size_t WireText::CopyTo(std::span<char16_t> out) const {
    // Copies what fits and adds no NUL; the caller learns the length from the return value.
    const std::size_t count = std::min(out.size(), m_length);
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = (*this)[i];
    }
    return count;
}

std::u16string WireText::ToU16String() const {
    std::u16string text(m_length, u'\0');
    CopyTo(text);
    return text;
}

std::string WireText::ToUtf8() const {
    return Utf16ToUtf8(ToU16String());
}

bool WireText::operator==(std::u16string_view other) const {
    if (other.size() != m_length) {
        return false;
    }
    for (std::size_t i = 0; i < m_length; ++i) {
        if ((*this)[i] != other[i]) {
            return false;
        }
    }
    return true;
}

std::size_t BoundedLength(const char16_t* text, std::size_t maxUnits) {
    std::size_t length = 0;
    // The limit is tested first, so text[maxUnits] is never read when no NUL is found.
    while (length < maxUnits && text[length] != u'\0') {
        ++length;
    }
    return length;
}

// Writes text as little-endian units, cut to units - 1 so that a NUL always follows, and returns
// the number of units kept. A field of 4 units given "ABCDE" holds "ABC" and a NUL, and the result
// is 3.
std::size_t WriteTextField(std::byte* field, std::size_t units, std::u16string_view text) {
    if (units == 0) {
        return 0;
    }
    const std::size_t kept = std::min(text.size(), units - 1);
    for (std::size_t i = 0; i < kept; ++i) {
        StoreLE<char16_t>(field + 2 * i, text[i]);
    }
    // Zeroing the whole tail, not just one unit, leaves nothing of an earlier longer value in the
    // field.
    std::fill(field + 2 * kept, field + 2 * units, std::byte{0});
    return kept;
}

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    // Enough for any input: no sequence yields more units than it has bytes, as four bytes give
    // two units and a malformed byte gives one.
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        AppendUtf16(out, DecodeUtf8(text, pos));
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    AppendUtf16AsUtf8(out, text);
    return out;
}

void AppendUtf16AsUtf8(std::string& out, std::u16string_view text) {
    // Room for three bytes a unit (a surrogate pair's four bytes take two).
    const std::size_t start = out.size();
    out.resize(start + 3 * text.size());
    char* p = out.data() + start;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = kReplacement;
        }
        p = EncodeUtf8(p, cp);
    }
    out.resize(static_cast<std::size_t>(p - out.data()));
}

std::string ValidUtf8(std::string_view text, std::size_t maxCharacters) {
    // A leading run of ASCII (most names and paths are nothing else) is taken
    // as it stands, a byte a character.
    const std::size_t asciiLimit = std::min(text.size(), maxCharacters);
    std::size_t ascii = 0;
    while (ascii < asciiLimit && static_cast<unsigned char>(text[ascii]) < 0x80) {
        ++ascii;
    }
    std::string out(text.substr(0, ascii));
    if (ascii == asciiLimit) {
        return out;
    }
    out.reserve(std::min(text.size(), maxCharacters));
    for (std::size_t pos = ascii, count = ascii; pos < text.size() && count < maxCharacters;
         ++count) {
        AppendUtf8(out, DecodeUtf8(text, pos));
    }
    return out;
}

std::u16string Cp1252ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        out.push_back(byte >= 0x80 && byte < 0xA0 ? kCp1252High[byte - 0x80]
                                                  : static_cast<char16_t>(byte));
    }
    return out;
}

std::string Utf16ToCp1252(std::u16string_view text, char replacement) {
    std::string out;
    out.reserve(text.size());
    for (const char16_t unit : text) {
        // These units have the same value in the code page. The range 0x80 to 0x9F is left to the
        // table, where a few entries, such as 0x81, map to themselves.
        if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) {
            out.push_back(static_cast<char>(unit));
            continue;
        }
        const auto* found = std::find(kCp1252High.begin(), kCp1252High.end(), unit);
        // The index in the table gives the byte: U+20AC is entry 0 and becomes 0x80.
        out.push_back(found == kCp1252High.end()
                          ? replacement
                          : static_cast<char>(0x80 + (found - kCp1252High.begin())));
    }
    return out;
}

char16_t FoldDeviceName(char16_t unit) {
    if (unit >= u'a' && unit <= u'z') {
        return static_cast<char16_t>(unit - 0x20);
    }
    // Latin-1 lower-case letters (U+00E0 to U+00FE but the division sign).
    if (unit >= 0xE0 && unit <= 0xFE && unit != 0xF7) {
        // Upper and lower case lie 0x20 apart here too: U+00E9 becomes U+00C9. U+00FF is outside
        // the range and stays as it is.
        return static_cast<char16_t>(unit - 0x20);
    }
    return unit;
}

std::u16string FoldDeviceName(std::u16string_view name) {
    std::u16string out(name);
    for (char16_t& unit : out) {
        unit = FoldDeviceName(unit);
    }
    return out;
}

bool EqualsDeviceName(std::u16string_view a, std::u16string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) {
               return FoldDeviceName(x) == FoldDeviceName(y);
           });
}

bool StartsWithDeviceName(std::u16string_view text, std::u16string_view prefix) {
    // The size test must come first, so that substr yields exactly as many units as the prefix. An
    // empty prefix matches any text.
    return text.size() >= prefix.size() && EqualsDeviceName(text.substr(0, prefix.size()), prefix);
}

} // namespace kinglet::protocol
