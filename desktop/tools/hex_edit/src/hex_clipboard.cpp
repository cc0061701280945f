/*
 * Turns bytes into clipboard text and pasted text back into bytes, with the area passed in
 * choosing the form. One broken digit pair refuses a whole hexadecimal text, while character text
 * is cut down unit by unit.
 */
#include "kinglet/tools/hex_clipboard.h"

#include "kinglet/protocol/text.h"
#include "kinglet/tools/hex_rows.h"

namespace kinglet::tools {

namespace {

int DigitOf(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// `high` is the first digit of an open pair, or -1 between pairs. Blanks are skipped only between
// pairs, so "4a 0B" gives 4A 0B, but "4 a" and "4a0" give nothing. Empty text gives an empty
// vector.
std::optional<std::vector<uint8_t>> BytesOfHexText(std::string_view text) {
    std::vector<uint8_t> bytes;
    int high = -1;
    for (const char c : text) {
        if (IsBlank(c) && high < 0) {
            continue;
        }
        const int digit = DigitOf(c);
        if (digit < 0) {
            return std::nullopt;
        }
        if (high < 0) {
            high = digit;
        } else {
            bytes.push_back(static_cast<uint8_t>(high << 4 | digit));
            high = -1;
        }
    }
    if (high >= 0) {
        return std::nullopt;
    }
    return bytes;
}

} // namespace

std::string ClipboardTextOf(std::span<const uint8_t> bytes, HexArea area) {
    if (IsHexArea(area)) {
        // A row as wide as the data keeps the text on one line.
        std::string hex = FormatHexRow(bytes, 0, bytes.size(), 0).hex;
        if (!hex.empty()) {
            hex.pop_back(); // no blank after the last pair
        }
        return hex;
    }
    return FormatHexRow(bytes, 0, bytes.size(), 0).characters;
}

std::optional<std::vector<uint8_t>> BytesOfClipboardText(std::string_view text, HexArea area) {
    if (IsHexArea(area)) {
        return BytesOfHexText(text);
    }
    std::vector<uint8_t> bytes;
    // U+20AC becomes AC; a character stored as a surrogate pair gives two bytes.
    for (const char16_t unit : protocol::Utf8ToUtf16(text)) {
        bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
    }
    return bytes;
}

} // namespace kinglet::tools
