#pragma once
// The device's screen memory: rows from the top, no row padding, at the
// display's depth. 16 bits per pixel are 5-5-5 (red in bits 10 to 14); 8 bits
// per pixel index the system palette. Other depths (24, 32) hold blue, green,
// red bytes so a profile can have such a display; the capture refuses them.

#include "ceapi/types.h"
#include "ceapi/windows.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace kinglet::emulator {

struct Rgb {
    uint8_t red = 0, green = 0, blue = 0;
    bool operator==(const Rgb&) const = default;
};

constexpr Rgb rgbFromValue(uint32_t value) { // 0xRRGGBB
    return {static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8),
            static_cast<uint8_t>(value)};
}

// The 8-bit display's system palette: the 20 static colours at 0 to 9 and 246
// to 255, a 6 x 6 x 6 colour cube and a grey ramp between them.
const std::array<ceapi::PaletteEntry, 256>& systemPalette();

class Framebuffer {
public:
    Framebuffer(int width, int height, int bitsPerPixel);

    int width() const { return m_width; }
    int height() const { return m_height; }
    int bitsPerPixel() const { return m_bitsPerPixel; }
    size_t stride() const { return static_cast<size_t>(m_width) * m_bitsPerPixel / 8; }
    const std::vector<uint8_t>& pixels() const { return m_pixels; }

    void clear(Rgb colour);
    // Drawing clipped to the screen and to clip.
    void fill(const ceapi::Rect& area, Rgb colour, const ceapi::Rect& clip);
    void frame(const ceapi::Rect& area, Rgb colour, const ceapi::Rect& clip);
    // Text in the built-in font with its top-left corner at (x, y); returns the
    // x after the last character.
    int text(int x, int y, std::u16string_view text, Rgb colour, const ceapi::Rect& clip);
    static int textWidth(std::u16string_view text);

    void setPixel(int x, int y, Rgb colour);
    // The colour a pixel shows (through the palette at 8 bits per pixel).
    Rgb pixel(int x, int y) const;

    ceapi::Rect bounds() const { return {0, 0, m_width, m_height}; }

private:
    uint32_t encode(Rgb colour) const;

    int m_width, m_height, m_bitsPerPixel;
    std::vector<uint8_t> m_pixels;
};

} // namespace kinglet::emulator
