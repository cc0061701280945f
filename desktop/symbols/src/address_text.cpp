/*
 * Turns typed text into 32-bit numbers and strips blanks from UTF-16 and 8-bit strings. Both
 * parsers end in the same digit loop and differ in what they do before it: one takes its text as
 * given and lets only the prefix choose the radix, the other trims first, reports the shape of
 * what was typed and lets the caller's rule decide about bare hex letters. Nothing here keeps
 * state or fails; odd input shows in the shape or in the value.
 */
#include "kinglet/symbols/address_text.h"

namespace kinglet::symbols {

namespace {

bool HasHexPrefix(std::u16string_view text) {
    return text.size() >= 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X');
}

// The 99 for a non-digit lies above both radices in use, so one comparison in the caller stops at
// foreign characters and at digits too large for the radix, such as 'a' in decimal.
int DigitValue(char16_t c) {
    if (c >= u'0' && c <= u'9') {
        return c - u'0';
    }
    if (c >= u'a' && c <= u'f') {
        return c - u'a' + 10;
    }
    if (c >= u'A' && c <= u'F') {
        return c - u'A' + 10;
    }
    return 99;
}

// Reads digits of the radix until the first that is not one.
uint32_t ConvertDigits(std::u16string_view digits, int radix) {
    uint64_t value = 0;
    for (char16_t c : digits) {
        const int digit = DigitValue(c);
        if (digit >= radix) {
            break;
        }
        value = value * radix + digit;
        // The check follows each digit, so value is still within 32 bits before the next step and
        // the 64-bit product cannot wrap. "0x1FFFFFFFF" therefore gives 0xFFFFFFFF, not its low 32
        // bits.
        if (value > UINT32_MAX) {
            return UINT32_MAX;
        }
    }
    return static_cast<uint32_t>(value);
}

bool HasHexLetter(std::u16string_view text) {
    return text.find_first_of(u"abcdefABCDEF") != std::u16string_view::npos;
}

// Space, tab, line feed, vertical tab, form feed, carriage return.
template <typename Unit> bool IsBlank(Unit c) {
    return c == Unit(' ') || (c >= Unit('\t') && c <= Unit('\r'));
}

template <typename Unit> std::basic_string<Unit> Trimmed(std::basic_string_view<Unit> text) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && IsBlank(text[first])) {
        ++first;
    }
    while (last > first && IsBlank(text[last - 1])) {
        --last;
    }
    return std::basic_string<Unit>(text.substr(first, last - first));
}

} // namespace

std::u16string TrimBlanks(std::u16string_view text) {
    return Trimmed(text);
}

std::string TrimBlanks(std::string_view text) {
    return Trimmed(text);
}

// The text is not trimmed: a leading blank ends the conversion at once and gives 0. "0x10" is 16
// and "10" is ten.
uint32_t ParseBaseOrCrackNumber(std::u16string_view text) {
    if (HasHexPrefix(text)) {
        return ConvertDigits(text.substr(2), 16);
    }
    return ConvertDigits(text, 10);
}

TypedAddress ParseTypedAddress(std::u16string_view typed, TypedAddressRule rule) {
    const std::u16string text = TrimBlanks(typed);
    TypedAddress address;
    if (text.empty()) {
        return address;
    }
    if (HasHexPrefix(text)) {
        const std::u16string_view digits = std::u16string_view(text).substr(2);
        // Shape tells only whether something follows the prefix. "0xZZ" is a Number with value 0,
        // so callers have to test the value too.
        address.shape =
            digits.empty() ? TypedAddress::Shape::EmptyAfterPrefix : TypedAddress::Shape::Number;
        address.value = ConvertDigits(digits, 16);
        return address;
    }
    address.shape = TypedAddress::Shape::Number;
    // One hex letter anywhere makes the whole text hexadecimal under the Parse rule: "1F" is 31
    // there, but 1 under another rule, where reading stops at the F. "10" is ten under both.
    const bool hex = rule == TypedAddressRule::Parse && HasHexLetter(text);
    address.value = ConvertDigits(text, hex ? 16 : 10);
    return address;
}

} // namespace kinglet::symbols
