#pragma once
// The pixels of a captured bitmap file (8 bpp with its palette, or 16 bpp
// 5-5-5, rows bottom-up) as RGB rows from the top, for checks and PNG files.

#include <cstdint>
#include <cstring>
#include <vector>

namespace kinglet::emulator::testing {

inline std::vector<uint8_t> rgbFromBitmapFile(const std::vector<uint8_t>& file, int width,
                                              int height) {
    uint32_t offset = 0;
    uint16_t depth = 0;
    std::memcpy(&offset, &file[10], 4);
    std::memcpy(&depth, &file[28], 2);
    std::vector<uint8_t> rgb;
    rgb.reserve(static_cast<size_t>(width) * height * 3);
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) {
            if (depth == 16) {
                uint16_t v = 0;
                std::memcpy(&v, &file[offset + (y * width + x) * 2], 2);
                rgb.insert(rgb.end(), {static_cast<uint8_t>(((v >> 10) & 31) << 3),
                                       static_cast<uint8_t>(((v >> 5) & 31) << 3),
                                       static_cast<uint8_t>((v & 31) << 3)});
            } else {
                const uint8_t* colour = &file[54 + 4 * file[offset + y * width + x]];
                rgb.insert(rgb.end(), {colour[2], colour[1], colour[0]});
            }
        }
    }
    return rgb;
}

} // namespace kinglet::emulator::testing
