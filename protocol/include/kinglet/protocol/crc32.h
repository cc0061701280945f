// The CRC-32 of zlib and PNG (reflected, polynomial 0xEDB88320), which the
// board also uses over its flash images and its variable block.
#pragma once

#include <cstdint>
#include <span>

namespace kinglet::protocol {

// previous: the CRC of the bytes before these, so that a long run of bytes
// can be checked piece by piece (0 for the first piece).
std::uint32_t Crc32(std::span<const std::uint8_t> bytes, std::uint32_t previous = 0);

// The CRC of two runs of bytes one after the other, from the CRC of each and
// the second's length, without reading them again.
std::uint32_t Crc32Combine(std::uint32_t first, std::uint32_t second, std::uint64_t secondLength);

// Combines CRCs with one fixed second length, its step over that many bytes
// computed once (the board's flash is a run of equal chunks).
class Crc32Joiner {
public:
    explicit Crc32Joiner(std::uint64_t secondLength);
    std::uint32_t operator()(std::uint32_t first, std::uint32_t second) const;

private:
    std::uint32_t m_step; // x^(8 * secondLength) modulo the polynomial
};

} // namespace kinglet::protocol
