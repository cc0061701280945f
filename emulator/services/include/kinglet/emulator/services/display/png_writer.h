#pragma once
// A minimal PNG encoder (8-bit RGB, uncompressed deflate blocks) so that a
// captured screen can be looked at with any image viewer.

#include <cstdint>
#include <string>
#include <vector>

namespace kinglet::emulator {

// rgb: width * height * 3 bytes, rows from the top. False when the file
// cannot be written.
bool writePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb);

} // namespace kinglet::emulator
