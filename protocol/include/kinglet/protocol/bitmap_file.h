// The screen capture of CMD_CAPTURE_SCREEN: a complete bitmap file.
//
// File header (14 bytes), information header (40), colour entries (4 bytes
// each: 256 palette entries at 8 bits per pixel; the 5-5-5 masks and thirteen
// zero entries at 16), then bpp * width * height / 8 pixel bytes copied as
// captured, rows bottom-up and without padding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kinglet::protocol {

inline constexpr uint32_t kBitmapFileHeaderSize = 14;
inline constexpr uint32_t kBitmapInfoHeaderSize = 40;
inline constexpr uint32_t kBitmapPaletteEntries8 = 256;
inline constexpr uint32_t kBitmapMaskEntries16 = 16;
inline constexpr uint32_t kBitmapRedMask555 = 0x7C00;
inline constexpr uint32_t kBitmapGreenMask555 = 0x03E0;
inline constexpr uint32_t kBitmapBlueMask555 = 0x001F;

// One entry of the display's system palette.
struct PaletteEntry {
    uint8_t red;
    uint8_t green;
    uint8_t blue;
    uint8_t flags;
};

struct BitmapGeometry {
    uint32_t colourEntries;
    uint32_t pixelOffset;
    uint32_t pixelBytes;
    uint32_t fileSize;
};

// The layout of a capture; empty for a depth other than 8 or 16 bits per pixel
// or a size whose file would not fit in 32 bits.
std::optional<BitmapGeometry> BitmapGeometryFor(uint32_t width, uint32_t height,
                                                uint16_t bitsPerPixel);

// Builds the bitmap file. `palette` is used at 8 bits per pixel (missing
// entries are zero); `pixels` must hold at least the geometry's pixel bytes.
// Returns an empty file for an unsupported depth or too few pixel bytes.
std::vector<std::byte> WriteBitmapFile(uint32_t width, uint32_t height, uint16_t bitsPerPixel,
                                       std::span<const PaletteEntry> palette,
                                       std::span<const std::byte> pixels);

} // namespace kinglet::protocol
