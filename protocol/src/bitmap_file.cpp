/*
 * Builds a complete Windows bitmap file in memory from 8-bit palette pixels or 16-bit 5-5-5
 * pixels. BitmapGeometryFor settles whether the depth and size are accepted and where the pixels
 * start; WriteBitmapFile asks it first, allocates the whole file zeroed, has the helpers fill the
 * headers and colour entries, and copies the pixels in last. The helpers leave some bytes
 * unwritten and rely on that zeroing. Refused input gives an empty result.
 */
#include "kinglet/protocol/bitmap_file.h"

#include "kinglet/protocol/byte_order.h"

#include <algorithm>
#include <limits>

namespace kinglet::protocol {

namespace {

constexpr uint32_t kCompressionNone = 0;
constexpr uint32_t kCompressionBitFields = 3;

void WriteFileHeader(std::byte* out, const BitmapGeometry& geometry) {
    out[0] = std::byte{'B'};
    out[1] = std::byte{'M'};
    StoreLE<uint32_t>(out + 2, geometry.fileSize);
    StoreLE<uint16_t>(out + 6, 0);
    StoreLE<uint16_t>(out + 8, 0);
    StoreLE<uint32_t>(out + 10, geometry.pixelOffset);
}

void WriteInfoHeader(std::byte* out, uint32_t width, uint32_t height, uint16_t bitsPerPixel) {
    StoreLE<uint32_t>(out + 0, kBitmapInfoHeaderSize);
    StoreLE<int32_t>(out + 4, static_cast<int32_t>(width));
    StoreLE<int32_t>(out + 8, static_cast<int32_t>(height)); // positive: rows bottom-up
    StoreLE<uint16_t>(out + 12, 1);                          // planes
    StoreLE<uint16_t>(out + 14, bitsPerPixel);
    // Only depths 8 and 16 get here, since the geometry step refuses others. Bit fields tell the
    // reader to take the channel masks from the colour entries.
    StoreLE<uint32_t>(out + 16, bitsPerPixel == 8 ? kCompressionNone : kCompressionBitFields);
    // Image size, resolutions and colour counts stay 0.
}

void WriteColourEntries(std::byte* out, uint16_t bitsPerPixel,
                        std::span<const PaletteEntry> palette) {
    if (bitsPerPixel == 16) {
        StoreLE<uint32_t>(out + 0, kBitmapRedMask555);
        StoreLE<uint32_t>(out + 4, kBitmapGreenMask555);
        StoreLE<uint32_t>(out + 8, kBitmapBlueMask555);
        return; // the other thirteen entries are zero
    }
    // The cap keeps a long palette from running into the pixel area; entries a short one lacks
    // stay zero.
    const std::size_t count = std::min<std::size_t>(palette.size(), kBitmapPaletteEntries8);
    for (std::size_t i = 0; i < count; ++i) {
        std::byte* entry = out + 4 * i;
        entry[0] = std::byte{palette[i].blue};
        entry[1] = std::byte{palette[i].green};
        entry[2] = std::byte{palette[i].red};
        entry[3] = std::byte{palette[i].flags};
    }
}

} // namespace

std::optional<BitmapGeometry> BitmapGeometryFor(uint32_t width, uint32_t height,
                                                uint16_t bitsPerPixel) {
    if (bitsPerPixel != 8 && bitsPerPixel != 16) {
        return std::nullopt;
    }
    const uint32_t entries = bitsPerPixel == 8 ? kBitmapPaletteEntries8 : kBitmapMaskEntries16;
    const uint32_t pixelOffset = kBitmapFileHeaderSize + kBitmapInfoHeaderSize + 4 * entries;
    // Widened first because the product counts bits: 16 * 20000 * 20000 is 6.4 billion, too much
    // for 32 bits, though the result is only 800,000,000 bytes.
    const uint64_t pixelBytes = uint64_t{bitsPerPixel} * width * height / 8;
    if (pixelBytes + pixelOffset > std::numeric_limits<int32_t>::max()) {
        return std::nullopt;
    }
    return BitmapGeometry{entries, pixelOffset, static_cast<uint32_t>(pixelBytes),
                          static_cast<uint32_t>(pixelBytes + pixelOffset)};
}

std::vector<std::byte> WriteBitmapFile(uint32_t width, uint32_t height, uint16_t bitsPerPixel,
                                       std::span<const PaletteEntry> palette,
                                       std::span<const std::byte> pixels) {
    const auto geometry = BitmapGeometryFor(width, height, bitsPerPixel);
    // Surplus pixel bytes are ignored, but too few would make the copy below read past the input.
    if (!geometry || pixels.size() < geometry->pixelBytes) {
        return {};
    }
    std::vector<std::byte> file(geometry->fileSize);
    WriteFileHeader(file.data(), *geometry);
    WriteInfoHeader(file.data() + kBitmapFileHeaderSize, width, height, bitsPerPixel);
    WriteColourEntries(file.data() + kBitmapFileHeaderSize + kBitmapInfoHeaderSize, bitsPerPixel,
                       palette);
    std::copy_n(pixels.data(), geometry->pixelBytes, file.data() + geometry->pixelOffset);
    return file;
}

} // namespace kinglet::protocol
