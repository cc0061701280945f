/*
 * Software drawing surface that keeps pixels as packed bytes at a chosen depth and paints
 * rectangles, outlines and bitmap-font text into them. Colours come in as RGB, pass through
 * encode() into the stored value, and come back through pixel(), so a lower depth returns an
 * approximation. The drawing calls take a clip rectangle and cut it to the surface before they
 * touch memory. There is no lock here, so an owner that shares the surface between threads must
 * serialise access.
 */
#include "kinglet/emulator/services/display/framebuffer.h"

#include "kinglet/emulator/services/display/bitmap_font.h"

#include <algorithm>

namespace kinglet::emulator {
namespace {

ceapi::PaletteEntry entry(uint8_t red, uint8_t green, uint8_t blue) {
    return {red, green, blue, 0};
}

// Rectangles that don't overlap give an inverted result (left >= right or top >= bottom), which
// callers must treat as empty.
ceapi::Rect intersect(const ceapi::Rect& a, const ceapi::Rect& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

} // namespace

// Built on the first call and shared afterwards. The 256 slots are filled without gaps: 0-9 low
// colours, 10-225 a 6x6x6 colour cube, 226-245 greys, 246-255 high colours.
const std::array<ceapi::PaletteEntry, 256>& systemPalette() {
    static const auto palette = [] {
        std::array<ceapi::PaletteEntry, 256> p{};
        const ceapi::PaletteEntry low[10] = {
            entry(0, 0, 0),       entry(128, 0, 0),    entry(0, 128, 0),   entry(128, 128, 0),
            entry(0, 0, 128),     entry(128, 0, 128),  entry(0, 128, 128), entry(192, 192, 192),
            entry(192, 220, 192), entry(166, 202, 240)};
        const ceapi::PaletteEntry high[10] = {
            entry(255, 251, 240), entry(160, 160, 164), entry(128, 128, 128), entry(255, 0, 0),
            entry(0, 255, 0),     entry(255, 255, 0),   entry(0, 0, 255),     entry(255, 0, 255),
            entry(0, 255, 255),   entry(255, 255, 255)};
        for (int i = 0; i < 10; ++i) {
            p[i] = low[i];
            p[246 + i] = high[i];
        }
        // The index is read as three base-6 digits, red first, each scaled by 51 to span 0-255.
        // For i = 50 the digits are 1, 2, 2, so slot 60 holds (51, 102, 102).
        for (int i = 0; i < 216; ++i) {
            p[10 + i] =
                entry(static_cast<uint8_t>((i / 36) * 51), static_cast<uint8_t>((i / 6 % 6) * 51),
                      static_cast<uint8_t>((i % 6) * 51));
        }
        // Grey levels run from 8 to 236 in steps of 12; black and white already exist elsewhere in
        // the table.
        for (int i = 0; i < 20; ++i) {
            auto level = static_cast<uint8_t>(8 + i * 12);
            p[226 + i] = entry(level, level, level);
        }
        return p;
    }();
    return palette;
}

// Negative sizes become 0, giving an empty surface. stride() is called on the half-built object
// here, so the members it reads must be declared ahead of m_pixels.
Framebuffer::Framebuffer(int width, int height, int bitsPerPixel)
    : m_width(std::max(width, 0)), m_height(std::max(height, 0)), m_bitsPerPixel(bitsPerPixel),
      m_pixels(stride() * m_height, 0) {}

uint32_t Framebuffer::encode(Rgb colour) const {
    switch (m_bitsPerPixel) {
    case 16:
        // Five bits per channel with the top bit left 0: (255, 128, 0) becomes 31, 16, 0 and is
        // stored as 0x7E00.
        return ((colour.red >> 3) << 10) | ((colour.green >> 3) << 5) | (colour.blue >> 3);
    case 8: {
        const auto& palette = systemPalette();
        int best = 0;
        int bestDistance = 1 << 30;
        for (int i = 0; i < 256; ++i) {
            int dr = palette[i].red - colour.red, dg = palette[i].green - colour.green,
                db = palette[i].blue - colour.blue;
            int distance = dr * dr + dg * dg + db * db;
            // The strict comparison lets the lowest index win a tie. (128, 128, 128) is in the
            // table at 236 and at 248, and 236 is returned.
            if (distance < bestDistance) {
                bestDistance = distance;
                best = i;
            }
        }
        return static_cast<uint32_t>(best);
    }
    default:
        return (uint32_t{colour.red} << 16) | (uint32_t{colour.green} << 8) | colour.blue;
    }
}

// Points outside the surface are dropped silently. The value is stored low byte first, so 0x7E00
// becomes the bytes 00 7E; pixel() must read in the same order.
void Framebuffer::setPixel(int x, int y, Rgb colour) {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return;
    uint32_t value = encode(colour);
    size_t bytes = static_cast<size_t>(m_bitsPerPixel) / 8;
    uint8_t* at = m_pixels.data() + y * stride() + x * bytes;
    for (size_t i = 0; i < bytes; ++i)
        at[i] = static_cast<uint8_t>(value >> (8 * i));
}

Rgb Framebuffer::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return {};
    size_t bytes = static_cast<size_t>(m_bitsPerPixel) / 8;
    const uint8_t* at = m_pixels.data() + y * stride() + x * bytes;
    uint32_t value = 0;
    for (size_t i = 0; i < bytes; ++i)
        value |= uint32_t{at[i]} << (8 * i);
    switch (m_bitsPerPixel) {
    case 16: {
        // Repeating the top bits in the low ones makes 31 expand to 255 instead of 248. The round
        // trip still loses detail: 128 is stored as 16 and comes back as 132.
        auto expand = [](uint32_t five) { return static_cast<uint8_t>((five << 3) | (five >> 2)); };
        return {expand((value >> 10) & 31), expand((value >> 5) & 31), expand(value & 31)};
    }
    case 8: {
        const auto& p = systemPalette()[value];
        return {p.red, p.green, p.blue};
    }
    default:
        return rgbFromValue(value);
    }
}

void Framebuffer::clear(Rgb colour) {
    fill(bounds(), colour, bounds());
}

void Framebuffer::fill(const ceapi::Rect& area, Rgb colour, const ceapi::Rect& clip) {
    // After this cut the box lies inside the surface, which is what allows the loop below to write
    // rows without checking each pixel.
    auto box = intersect(intersect(area, clip), bounds());
    if (box.left >= box.right || box.top >= box.bottom)
        return;
    // Encode once, then copy the pixel's bytes along each row.
    setPixel(box.left, box.top, colour);
    size_t bytes = static_cast<size_t>(m_bitsPerPixel) / 8;
    const uint8_t* sample = m_pixels.data() + box.top * stride() + box.left * bytes;
    // The bytes are copied out because the loop also writes over the pixel they were sampled from.
    std::vector<uint8_t> value(sample, sample + bytes);
    for (int y = box.top; y < box.bottom; ++y) {
        uint8_t* row = m_pixels.data() + y * stride();
        for (int x = box.left; x < box.right; ++x)
            std::copy(value.begin(), value.end(), row + x * bytes);
    }
}

// Draws four one-pixel strips that lie inside the area, since right and bottom are exclusive.
void Framebuffer::frame(const ceapi::Rect& area, Rgb colour, const ceapi::Rect& clip) {
    fill({area.left, area.top, area.right, area.top + 1}, colour, clip);
    fill({area.left, area.bottom - 1, area.right, area.bottom}, colour, clip);
    fill({area.left, area.top, area.left + 1, area.bottom}, colour, clip);
    fill({area.right - 1, area.top, area.right, area.bottom}, colour, clip);
}

// Returns the x where the next character would start, and counts clipped characters too, so calls
// can be chained.
int Framebuffer::text(int x, int y, std::u16string_view text, Rgb colour, const ceapi::Rect& clip) {
    auto box = intersect(clip, bounds());
    for (char16_t c : text) {
        for (int column = 0; column < kGlyphWidth; ++column) {
            uint8_t bits = glyphColumn(c, column);
            for (int row = 0; row < kGlyphHeight; ++row) {
                int px = x + column, py = y + row;
                // Each glyph column is a bit mask with bit 0 as the top row. Unset bits leave the
                // background untouched.
                if ((bits >> row) & 1 && px >= box.left && px < box.right && py >= box.top &&
                    py < box.bottom) {
                    setPixel(px, py, colour);
                }
            }
        }
        x += kCellWidth;
    }
    return x;
}

// Must agree with the advance in text(): one cell for each UTF-16 unit, whatever the glyph.
int Framebuffer::textWidth(std::u16string_view text) {
    return static_cast<int>(text.size()) * kCellWidth;
}

} // namespace kinglet::emulator
