// The texts of one row of a hex view: the address, the bytes as hexadecimal
// digits and the bytes as characters. The hex editor paints these columns and
// `kinglet read-memory` prints them, so both show a byte the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace kinglet::tools {

struct HexRowText {
    std::string address;    // "%08X" (or "%04X" for short addresses) of base + offset
    std::string hex;        // two upper-case digits and a blank per byte
    std::string characters; // the byte's character when printable, else "."
};

// True for the bytes shown as themselves in the character column.
inline bool IsShownAsCharacter(uint8_t byte) {
    return byte >= 0x20 && byte < 0x7F;
}

// The row that starts at `offset`: at most rowWidth bytes, fewer at the end.
HexRowText FormatHexRow(std::span<const uint8_t> data, std::size_t offset, std::size_t rowWidth,
                        uint32_t addressBase, bool longAddresses = true);

// Every row as a line: address, two blanks, the hexadecimal column padded to
// the full row width, a blank, the characters.
std::string HexDumpText(std::span<const uint8_t> data, uint32_t addressBase,
                        std::size_t rowWidth = 16);

} // namespace kinglet::tools
