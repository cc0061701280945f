// The CRC-32 of zlib and PNG (reflected, polynomial 0xEDB88320), which the
// board also uses over its flash images and its variable block.
#pragma once

#include <cstdint>
#include <span>

namespace kinglet::protocol {

// previous: the CRC of the bytes before these, so that a long run of bytes
// can be checked piece by piece (0 for the first piece).
std::uint32_t Crc32(std::span<const std::uint8_t> bytes, std::uint32_t previous = 0);

} // namespace kinglet::protocol
