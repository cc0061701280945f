/*
 * Checks the bytes of bitmap files built from raw screen pixels, and the size calculation behind
 * them. The 16-bit and 8-bit cases walk through the headers by absolute offset, then look at the
 * colour table and the pixels after it. The remaining cases cover input that must give no file or
 * no geometry, and rows whose width is not a multiple of four bytes.
 */
#include "kinglet/protocol/bitmap_file.h"
#include "kinglet/protocol/byte_order.h"

#include <gtest/gtest.h>
#include <vector>

namespace kinglet::protocol {
namespace {

uint32_t U32At(const std::vector<std::byte>& file, std::size_t offset) {
    return LoadLE<uint32_t>(file.data() + offset);
}
uint16_t U16At(const std::vector<std::byte>& file, std::size_t offset) {
    return LoadLE<uint16_t>(file.data() + offset);
}

TEST(BitmapFile, SixteenBitScreenHasMasksAndUnpaddedPixels) {
    // 240 x 320 pixels at 2 bytes each. The marked first and last bytes show later that the pixels
    // are copied in place and to the end.
    std::vector<std::byte> pixels(153600);
    pixels.front() = std::byte{0x11};
    pixels.back() = std::byte{0x22};
    const auto file = WriteBitmapFile(240, 320, 16, {}, pixels);

    // A 14-byte file header, a 40-byte info header and a 64-byte colour table put the pixels at
    // 118, the value expected at offset 10.
    ASSERT_EQ(file.size(), 14u + 40 + 64 + 153600);
    EXPECT_EQ(file[0], std::byte{'B'});
    EXPECT_EQ(file[1], std::byte{'M'});
    EXPECT_EQ(U32At(file, 2), file.size());
    EXPECT_EQ(U32At(file, 6), 0u);
    EXPECT_EQ(U32At(file, 10), 118u);
    EXPECT_EQ(U32At(file, 14), 40u);
    EXPECT_EQ(U32At(file, 18), 240u);
    EXPECT_EQ(U32At(file, 22), 320u);
    EXPECT_EQ(U16At(file, 26), 1);
    EXPECT_EQ(U16At(file, 28), 16);
    EXPECT_EQ(U32At(file, 30), 3u);
    for (std::size_t offset = 34; offset < 54; offset += 4) {
        EXPECT_EQ(U32At(file, offset), 0u) << offset;
    }
    // The masks give five bits to each colour: bits 10 to 14, 5 to 9 and 0 to 4.
    EXPECT_EQ(U32At(file, 54), 0x7C00u);
    EXPECT_EQ(U32At(file, 58), 0x03E0u);
    EXPECT_EQ(U32At(file, 62), 0x001Fu);
    for (std::size_t offset = 66; offset < 118; offset += 4) {
        EXPECT_EQ(U32At(file, offset), 0u) << offset;
    }
    EXPECT_EQ(file[118], std::byte{0x11});
    EXPECT_EQ(file.back(), std::byte{0x22});
}

TEST(BitmapFile, EightBitScreenCarriesThePaletteBlueFirst) {
    std::vector<PaletteEntry> palette(256);
    // Four different values reveal the order: the first three come out reversed in the file, and
    // the fourth stays last.
    palette[0] = {0x10, 0x20, 0x30, 0x04};
    palette[255] = {0xFF, 0x80, 0x01, 0};
    // 3 x 5 pixels at 8 bits: 15 bytes, rows not padded to 4.
    const std::vector<std::byte> pixels(15, std::byte{9});
    const auto file = WriteBitmapFile(3, 5, 8, palette, pixels);

    ASSERT_EQ(file.size(), 14u + 40 + 1024 + 15);
    // 14 + 40 + 256 entries of 4 bytes = 1078.
    EXPECT_EQ(U32At(file, 10), 1078u);
    EXPECT_EQ(U32At(file, 30), 0u);
    EXPECT_EQ(file[54], std::byte{0x30});
    EXPECT_EQ(file[55], std::byte{0x20});
    EXPECT_EQ(file[56], std::byte{0x10});
    EXPECT_EQ(file[57], std::byte{0x04});
    EXPECT_EQ(file[54 + 4 * 255], std::byte{0x01});
    EXPECT_EQ(file[54 + 4 * 255 + 2], std::byte{0xFF});
    EXPECT_EQ(file[1078], std::byte{9});
}

TEST(BitmapFile, OtherDepthsAndShortPixelsGiveNoFile) {
    const std::vector<std::byte> pixels(240 * 320 * 4);
    EXPECT_TRUE(WriteBitmapFile(240, 320, 24, {}, pixels).empty());
    EXPECT_TRUE(WriteBitmapFile(240, 320, 32, {}, pixels).empty());
    // 1000 bytes are far fewer than the 153600 this size needs.
    EXPECT_TRUE(WriteBitmapFile(240, 320, 16, {}, std::span(pixels).first(1000)).empty());
    // The pixels alone would take 65535 x 65535 x 2 = 8589672450 bytes, more than a 32-bit file
    // size can hold.
    EXPECT_FALSE(BitmapGeometryFor(0xFFFF, 0xFFFF, 16).has_value());
}

TEST(BitmapFile, PixelBytesUseIntegerDivision) {
    // 8 bits x 3 x 3 = 9 bytes; the geometry never pads rows.
    const auto geometry = BitmapGeometryFor(3, 3, 8);
    ASSERT_TRUE(geometry.has_value());
    // Rows padded to four bytes would make this 12.
    EXPECT_EQ(geometry->pixelBytes, 9u);
    EXPECT_EQ(geometry->fileSize, 1078u + 9);
}

} // namespace
} // namespace kinglet::protocol
