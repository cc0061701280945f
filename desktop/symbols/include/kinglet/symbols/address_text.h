// The two ways a typed device address is read, and blank trimming.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kinglet::symbols {

// The text without white space at either end: typed window text, or a UTF-8
// path list.
std::u16string TrimBlanks(std::u16string_view text);
std::string TrimBlanks(std::string_view text);

// The base text, and the address when cracking: "0x" (any case) makes the
// rest hexadecimal, anything else is decimal; conversion stops at the first
// invalid character, an empty text gives 0. Values past 32 bits saturate.
uint32_t ParseBaseOrCrackNumber(std::u16string_view text);

// Which button reads a typed address by the parse rule.
enum class TypedAddressRule {
    Parse, // "0x" or any letter a-f (any case) anywhere makes it hexadecimal
    Find,  // only "0x" makes it hexadecimal
};

struct TypedAddress {
    enum class Shape { Empty, EmptyAfterPrefix, Number };
    Shape shape = Shape::Empty;
    uint32_t value = 0;
};

// The parse rule: trimmed first, then read by the rule.
TypedAddress ParseTypedAddress(std::u16string_view text, TypedAddressRule rule);

} // namespace kinglet::symbols
