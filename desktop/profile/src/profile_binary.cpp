/*
 * Converts bytes to letter pairs and back. Encoding sums the bytes as it writes them and appends
 * the sum as a last pair; decoding turns all pairs into bytes first, then splits off the last one
 * and compares it with the sum of the rest.
 */
#include "kinglet/profile/profile_binary.h"

namespace kinglet::shell {
namespace {

void AppendLetterPair(std::string& text, uint8_t byte) {
    text += static_cast<char>('A' + (byte & 0x0F));
    text += static_cast<char>('A' + (byte >> 4));
}

bool IsNibbleLetter(char c) {
    return c >= 'A' && c <= 'P';
}

} // namespace

std::string EncodeProfileBinary(const uint8_t* bytes, size_t count) {
    std::string text;
    text.reserve(2 * (count + 1));
    uint8_t check = 0;
    for (size_t i = 0; i < count; ++i) {
        AppendLetterPair(text, bytes[i]);
        check = static_cast<uint8_t>(check + bytes[i]);
    }
    // The sum wraps at 256: 0x3C and 0xF0 add up to 0x12C, kept as 0x2C, giving "MDAPMC".
    AppendLetterPair(text, check);
    return text;
}

std::optional<std::vector<uint8_t>> DecodeProfileBinary(std::string_view text) {
    // Refusing empty text guarantees at least one byte for back() below. "AA" passes and yields an
    // empty vector.
    if (text.empty() || text.size() % 2 != 0)
        return std::nullopt;
    std::vector<uint8_t> bytes;
    bytes.reserve(text.size() / 2);
    for (size_t i = 0; i < text.size(); i += 2) {
        if (!IsNibbleLetter(text[i]) || !IsNibbleLetter(text[i + 1]))
            return std::nullopt;
        bytes.push_back(static_cast<uint8_t>((text[i] - 'A') | ((text[i + 1] - 'A') << 4)));
    }
    const uint8_t check = bytes.back();
    bytes.pop_back();
    uint8_t sum = 0;
    for (uint8_t b : bytes)
        sum = static_cast<uint8_t>(sum + b);
    if (sum != check)
        return std::nullopt;
    return bytes;
}

} // namespace kinglet::shell
