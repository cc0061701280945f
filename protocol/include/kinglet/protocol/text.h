// UTF-16 text as it sits in wire records, and the conversions the programs need.
//
// A text field has a fixed width in UTF-16 units. Its string ends at the first
// NUL unit; a field without one holds exactly its width and never more, so a
// read can not run into the next field.
#pragma once

#include "kinglet/protocol/byte_order.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kinglet::protocol {

// A read-only view of the string in a text field. It points into the record;
// copying the characters out is left to the caller.
class WireText {
public:
    WireText() = default;

    // The string in `units` UTF-16 units starting at `field`.
    static WireText Within(const std::byte* field, std::size_t units) {
        std::size_t length = 0;
        while (length < units && LoadLE<char16_t>(field + 2 * length) != u'\0') {
            ++length;
        }
        return WireText(field, length);
    }

    std::size_t size() const { return m_length; }
    bool empty() const { return m_length == 0; }
    char16_t operator[](std::size_t index) const { return LoadLE<char16_t>(m_data + 2 * index); }

    // Copies up to out.size() units into `out`; returns how many it copied.
    std::size_t CopyTo(std::span<char16_t> out) const;

    std::u16string ToU16String() const;
    std::string ToUtf8() const;

    bool operator==(std::u16string_view other) const;

private:
    WireText(const std::byte* data, std::size_t length) : m_data(data), m_length(length) {}

    const std::byte* m_data = nullptr;
    std::size_t m_length = 0;
};

// Number of units before the first NUL within `maxUnits` (all of them when
// there is no NUL).
std::size_t BoundedLength(const char16_t* text, std::size_t maxUnits);

// Writes `text` into a field of `units` units: cut to units - 1 so that a NUL
// always follows, the rest of the field zeroed. Returns the units of `text` kept.
std::size_t WriteTextField(std::byte* field, std::size_t units, std::u16string_view text);

// UTF-8 <-> UTF-16. Malformed input (bad UTF-8 sequences, unpaired surrogates)
// becomes U+FFFD instead of being dropped.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);
// The same conversion appended to `out` (a caller that reuses one string).
void AppendUtf16AsUtf8(std::string& out, std::u16string_view text);
// The same text as well-formed UTF-8, malformed sequences replaced as above,
// cut to at most `maxCharacters` code points (never inside one).
std::string ValidUtf8(std::string_view text, std::size_t maxCharacters = std::string::npos);

// The device's ANSI code page, Windows-1252. The five bytes the code page leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 controls of the same
// value, as the device's own conversion does, so every byte survives a round trip.
std::u16string Cp1252ToUtf16(std::string_view text);
// Characters the code page cannot hold become `replacement`.
std::string Utf16ToCp1252(std::u16string_view text, char replacement = '?');

// Device names (files, registry keys, modules, windows) compare without regard
// to case: ASCII and Latin-1 letters fold to upper case, as the device does.
char16_t FoldDeviceName(char16_t unit);
std::u16string FoldDeviceName(std::u16string_view name);
bool EqualsDeviceName(std::u16string_view a, std::u16string_view b);
bool StartsWithDeviceName(std::u16string_view text, std::u16string_view prefix);

} // namespace kinglet::protocol
