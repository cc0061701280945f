#pragma once
// The screen's built-in font: 5 x 8 pixel glyphs for the printable ASCII
// characters (the lowest row holds descenders), drawn in 6-pixel cells.
// Characters outside that range are drawn as '?'.

#include <cstdint>

namespace kinglet::emulator {

inline constexpr int kGlyphWidth = 5;
inline constexpr int kGlyphHeight = 8;
inline constexpr int kCellWidth = 6;

// Column c (0..4) of a glyph; bit r set means row r (0 at the top) is inked.
uint8_t glyphColumn(char16_t character, int column);

} // namespace kinglet::emulator
