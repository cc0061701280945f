#include "wide_utf8.h"

#include "kinglet/protocol/text.h"

// The UTF-8 codec is the protocol library's; here only the step between the
// desktop's wide characters (UTF-32 on this platform) and UTF-16.
namespace kinglet::shell {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

std::u16string WideToUtf16(std::wstring_view text) {
    std::u16string units;
    units.reserve(text.size());
    for (wchar_t wide : text) {
        const auto c = static_cast<char32_t>(wide);
        if (c >= 0x10000 && c <= 0x10FFFF) {
            units += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            units += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else if (c < 0x10000 && (c < 0xD800 || c > 0xDFFF)) {
            units += static_cast<char16_t>(c);
        } else {
            units += kReplacement;
        }
    }
    return units;
}

// The UTF-16 comes from the protocol's decoder, so its surrogates are paired.
std::wstring Utf16ToWide(std::u16string_view units) {
    std::wstring text;
    text.reserve(units.size());
    for (size_t i = 0; i < units.size(); ++i) {
        const char16_t unit = units[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size()) {
            const char32_t c = 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (units[++i] - 0xDC00);
            text += static_cast<wchar_t>(c);
        } else {
            text += static_cast<wchar_t>(unit);
        }
    }
    return text;
}

} // namespace

std::string WideToUtf8(std::wstring_view text) {
    return protocol::Utf16ToUtf8(WideToUtf16(text));
}

std::wstring Utf8ToWide(std::string_view text) {
    return Utf16ToWide(protocol::Utf8ToUtf16(text));
}

} // namespace kinglet::shell
