// CMD_CAPTURE_SCREEN: the screen as a bitmap file, counted; a count of 0 when
// the depth is neither 8 nor 16 bits per pixel or a drawing call fails.
#include "ceapi/windows.h"
#include "command_handlers.h"
#include "kinglet/protocol/bitmap_file.h"
#include "stream_io.h"

#include <vector>

namespace kinglet::agent {
namespace {

// The screen's system palette, one entry at a time.
std::vector<protocol::PaletteEntry> ReadSystemPalette(ceapi::DeviceContext screen) {
    // The entries keep their palette index, because the 8-bit pixels refer to colours by position.
    std::vector<protocol::PaletteEntry> palette(protocol::kBitmapPaletteEntries8);
    for (uint32_t i = 0; i < palette.size(); ++i) {
        ceapi::PaletteEntry entry{};
        GetSystemPaletteEntries(screen, i, 1, &entry);
        palette[i] = {entry.red, entry.green, entry.blue, entry.flags};
    }
    return palette;
}

// Fills the header and colour table for CreateDIBSection and returns false for any depth other
// than 8 or 16. The caller passes info zeroed, so fields not set here stay 0. The palette is used
// only at 8 bits.
bool DescribeBitmap(ceapi::BitmapInfo& info, int width, int height, int bitsPerPixel,
                    const std::vector<protocol::PaletteEntry>& palette) {
    info.header.size = sizeof info.header;
    info.header.width = width;
    info.header.height = height;
    info.header.planes = 1;
    info.header.bitCount = static_cast<uint16_t>(bitsPerPixel);
    if (bitsPerPixel == 8) {
        info.header.compression = ceapi::kBiRgb;
        info.header.colorsUsed = protocol::kBitmapPaletteEntries8;
        for (std::size_t i = 0; i < palette.size(); ++i) {
            // Blue goes in the lowest byte, the reverse of the palette entry's order: red 0x12,
            // green 0x34, blue 0x56 and flags 0 give 0x00123456. The flags are widened to unsigned
            // first because they are shifted into the top bit.
            info.colors[i] = palette[i].blue | (palette[i].green << 8) | (palette[i].red << 16) |
                             (static_cast<uint32_t>(palette[i].flags) << 24);
        }
        return true;
    }
    if (bitsPerPixel == 16) {
        // With bit fields the first three colour slots hold the red, green and blue masks instead
        // of palette colours. They fix the layout as 5-5-5, so the drawing call converts the
        // screen's pixels to it if they differ.
        info.header.compression = ceapi::kBiBitFields;
        info.header.colorsUsed = protocol::kBitmapMaskEntries16;
        info.colors[0] = protocol::kBitmapRedMask555;
        info.colors[1] = protocol::kBitmapGreenMask555;
        info.colors[2] = protocol::kBitmapBlueMask555;
        return true;
    }
    return false;
}

// The bitmap file of the screen, empty on any failure.
std::vector<std::byte> CaptureScreenFile() {
    const int width = GetSystemMetrics(ceapi::kSmCxScreen);
    const int height = GetSystemMetrics(ceapi::kSmCyScreen);
    ceapi::DeviceContext screen = GetDC(0);
    const int bitsPerPixel = GetDeviceCaps(screen, ceapi::kCapsBitsPixel);
    auto geometry =
        protocol::BitmapGeometryFor(static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                    static_cast<uint16_t>(bitsPerPixel));
    std::vector<protocol::PaletteEntry> palette;
    if (bitsPerPixel == 8) {
        palette = ReadSystemPalette(screen);
    }
    ceapi::BitmapInfo info{};
    std::vector<std::byte> file;
    // The sizes were cast to unsigned for the geometry, so a zero or negative metric is ruled out
    // here on the signed values. DescribeBitmap runs last, and only its true result allows info to
    // be used.
    if (geometry && width > 0 && height > 0 &&
        DescribeBitmap(info, width, height, bitsPerPixel, palette)) {
        void* bits = nullptr;
        ceapi::GdiObject bitmap =
            CreateDIBSection(screen, &info, ceapi::kDibRgbColors, &bits, 0, 0);
        // The memory context is created only for a bitmap that exists; either one failing leaves
        // the file empty.
        ceapi::DeviceContext memory = bitmap != 0 ? CreateCompatibleDC(screen) : 0;
        if (memory != 0) {
            // The bitmap must be selected into the memory context before the copy, so that the
            // drawing lands in the memory behind bits.
            ceapi::GdiObject previous = SelectObject(memory, bitmap);
            if (BitBlt(memory, 0, 0, width, height, screen, 0, 0, ceapi::kSrcCopy) != 0 &&
                bits != nullptr) {
                // The file is built while the bitmap still exists, because bits points into memory
                // that DeleteObject releases.
                file = protocol::WriteBitmapFile(
                    static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                    static_cast<uint16_t>(bitsPerPixel), palette,
                    {static_cast<const std::byte*>(bits), geometry->pixelBytes});
            }
            // The previous object goes back first, so that the bitmap is no longer selected in any
            // context when it is deleted.
            SelectObject(memory, previous);
            DeleteDC(memory);
        }
        // Outside the context's branch, so the bitmap is also freed when no memory context could
        // be created.
        if (bitmap != 0) {
            DeleteObject(bitmap);
        }
    }
    ReleaseDC(0, screen);
    return file;
}

} // namespace

int HandleCaptureScreen(AgentSession& session, uint32_t, const uint8_t*) {
    std::vector<std::byte> file = CaptureScreenFile();
    const uint32_t size = static_cast<uint32_t>(file.size());
    // The size goes out first and tells the reader how many bytes follow. An empty file sends just
    // the 0, and a failed size write suppresses the data. The result is 1 in every case.
    if (WriteU32(*session.stream, size) && size != 0) {
        WriteBytes(*session.stream, file.data(), size);
    }
    return 1;
}

} // namespace kinglet::agent
