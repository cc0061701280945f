#include "kinglet/symbols/address_text.h"

#include <cwctype>

namespace kinglet::symbols {

namespace {

bool HasHexPrefix(std::wstring_view text) {
    return text.size() >= 2 && text[0] == L'0' && (text[1] == L'x' || text[1] == L'X');
}

int DigitValue(wchar_t c) {
    if (c >= L'0' && c <= L'9') {
        return c - L'0';
    }
    if (c >= L'a' && c <= L'f') {
        return c - L'a' + 10;
    }
    if (c >= L'A' && c <= L'F') {
        return c - L'A' + 10;
    }
    return 99;
}

// Reads digits of the radix until the first that is not one.
uint32_t ConvertDigits(std::wstring_view digits, int radix) {
    uint64_t value = 0;
    for (wchar_t c : digits) {
        const int digit = DigitValue(c);
        if (digit >= radix) {
            break;
        }
        value = value * radix + digit;
        if (value > UINT32_MAX) {
            return UINT32_MAX;
        }
    }
    return static_cast<uint32_t>(value);
}

bool HasHexLetter(std::wstring_view text) {
    return text.find_first_of(L"abcdefABCDEF") != std::wstring_view::npos;
}

} // namespace

std::wstring TrimBlanks(std::wstring_view text) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && std::iswspace(text[first])) {
        ++first;
    }
    while (last > first && std::iswspace(text[last - 1])) {
        --last;
    }
    return std::wstring(text.substr(first, last - first));
}

uint32_t ParseBaseOrCrackNumber(std::wstring_view text) {
    if (HasHexPrefix(text)) {
        return ConvertDigits(text.substr(2), 16);
    }
    return ConvertDigits(text, 10);
}

TypedAddress ParseTypedAddress(std::wstring_view typed, TypedAddressRule rule) {
    const std::wstring text = TrimBlanks(typed);
    TypedAddress address;
    if (text.empty()) {
        return address;
    }
    if (HasHexPrefix(text)) {
        const std::wstring_view digits = std::wstring_view(text).substr(2);
        address.shape =
            digits.empty() ? TypedAddress::Shape::EmptyAfterPrefix : TypedAddress::Shape::Number;
        address.value = ConvertDigits(digits, 16);
        return address;
    }
    address.shape = TypedAddress::Shape::Number;
    const bool hex = rule == TypedAddressRule::Parse && HasHexLetter(text);
    address.value = ConvertDigits(text, hex ? 16 : 10);
    return address;
}

} // namespace kinglet::symbols
