// The letter-pair text of a binary profile value: each byte as the letter 'A'
// plus its low four bits, then 'A' plus its high four bits, and a final check
// byte that is the sum of the data bytes modulo 256 (0x3C is written "MD").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kinglet::shell {

std::string EncodeProfileBinary(const uint8_t* bytes, size_t count);

// The data bytes, or nothing when the text is not letter pairs or its check
// byte does not match. The check byte alone (0) is an empty value.
std::optional<std::vector<uint8_t>> DecodeProfileBinary(std::string_view text);

} // namespace kinglet::shell
