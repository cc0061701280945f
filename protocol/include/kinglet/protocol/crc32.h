// The CRC-32 of zlib and PNG (reflected, polynomial 0xEDB88320), which the
// board also uses over its flash images and its variable block.
#pragma once

#include <cstdint>
#include <span>

namespace kinglet::protocol {

std::uint32_t Crc32(std::span<const std::uint8_t> bytes);

} // namespace kinglet::protocol
