/*
 * Formats bytes as an address, hex digits and characters, and joins such rows into a multi-line
 * dump. The dump gets each of its lines from the row formatter, so a byte looks the same in both.
 */
#include "kinglet/tools/hex_rows.h"

#include <algorithm>
#include <cstdio>

namespace kinglet::tools {

HexRowText FormatHexRow(std::span<const uint8_t> data, std::size_t offset, std::size_t rowWidth,
                        uint32_t addressBase, bool longAddresses) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    HexRowText row;
    char address[16];
    // The width is a minimum, so an address above 0xFFFF keeps all its digits in the short form.
    std::snprintf(address, sizeof address, longAddresses ? "%08X" : "%04X",
                  static_cast<uint32_t>(addressBase + offset));
    row.address = address;
    // Cuts a partial last row short; an offset at or past the end gives empty texts.
    const std::size_t end = std::min(data.size(), offset + rowWidth);
    for (std::size_t i = offset; i < end; ++i) {
        row.hex += kDigits[data[i] >> 4];
        row.hex += kDigits[data[i] & 15];
        row.hex += ' ';
        row.characters += IsShownAsCharacter(data[i]) ? static_cast<char>(data[i]) : '.';
    }
    return row;
}

std::string HexDumpText(std::span<const uint8_t> data, uint32_t addressBase, std::size_t rowWidth) {
    std::string out;
    for (std::size_t offset = 0; offset < data.size(); offset += rowWidth) {
        const HexRowText row = FormatHexRow(data, offset, rowWidth, addressBase);
        out += row.address;
        out += "  ";
        out += row.hex;
        // Pads a partial row so that the characters line up: two bytes in a row of eight fill 6 of
        // 24 cells, and 18 blanks follow.
        out.append(rowWidth * 3 - row.hex.size(), ' ');
        out += ' ';
        out += row.characters;
        out += '\n';
    }
    return out;
}

} // namespace kinglet::tools
