#include "kinglet/protocol/crc32.h"

#include <array>
#include <cstddef>

namespace kinglet::protocol {

namespace {

constexpr std::size_t kSlices = 8;

using Table = std::array<std::uint32_t, 256>;

// Table 0 is the byte-at-a-time table; table k advances a byte's CRC over k
// more zero bytes, so that eight bytes are folded in with eight lookups.
constexpr std::array<Table, kSlices> MakeTables() {
    std::array<Table, kSlices> tables{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) {
            c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        tables[0][n] = c;
    }
    for (std::size_t k = 1; k < kSlices; ++k) {
        for (std::uint32_t n = 0; n < 256; ++n) {
            const std::uint32_t previous = tables[k - 1][n];
            tables[k][n] = (previous >> 8) ^ tables[0][previous & 0xFF];
        }
    }
    return tables;
}

constexpr std::array<Table, kSlices> kTables = MakeTables();

std::uint32_t LittleEndian32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

} // namespace

// Slicing by eight: the flash images it runs over at every device start are
// megabytes long.
std::uint32_t Crc32(std::span<const std::uint8_t> bytes, std::uint32_t previous) {
    std::uint32_t crc = ~previous;
    const std::uint8_t* p = bytes.data();
    std::size_t left = bytes.size();
    for (; left >= kSlices; p += kSlices, left -= kSlices) {
        const std::uint32_t low = crc ^ LittleEndian32(p);
        const std::uint32_t high = LittleEndian32(p + 4);
        crc = kTables[7][low & 0xFF] ^ kTables[6][(low >> 8) & 0xFF] ^
              kTables[5][(low >> 16) & 0xFF] ^ kTables[4][low >> 24] ^ kTables[3][high & 0xFF] ^
              kTables[2][(high >> 8) & 0xFF] ^ kTables[1][(high >> 16) & 0xFF] ^
              kTables[0][high >> 24];
    }
    for (; left > 0; --left, ++p) {
        crc = kTables[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
    }
    return ~crc;
}

namespace {

// Polynomials over GF(2) modulo the CRC's, in its reflected form: bit 31 is
// x^0. Appending n zero bits to a message multiplies its CRC register by x^n.
std::uint32_t MultiplyModulo(std::uint32_t a, std::uint32_t b) {
    std::uint32_t product = 0;
    for (std::uint32_t bit = 1u << 31; bit != 0; bit >>= 1) {
        if ((a & bit) != 0) {
            product ^= b;
        }
        b = (b & 1) != 0 ? (b >> 1) ^ 0xEDB88320u : b >> 1;
    }
    return product;
}

// x^(8 * bytes) modulo the polynomial, by squaring.
std::uint32_t StepOverBytes(std::uint64_t bytes) {
    std::uint32_t power = 1u << 31;        // x^0
    std::uint32_t square = 1u << (31 - 8); // x^8, one byte
    for (; bytes != 0; bytes >>= 1) {
        if ((bytes & 1) != 0) {
            power = MultiplyModulo(power, square);
        }
        square = MultiplyModulo(square, square);
    }
    return power;
}

} // namespace

// The first run's CRC register carried over the second run's length, plus
// the second's own CRC: the pre- and post-inversions of the two cancel out.
std::uint32_t Crc32Combine(std::uint32_t first, std::uint32_t second, std::uint64_t secondLength) {
    return Crc32Joiner(secondLength)(first, second);
}

Crc32Joiner::Crc32Joiner(std::uint64_t secondLength) : m_step(StepOverBytes(secondLength)) {}

std::uint32_t Crc32Joiner::operator()(std::uint32_t first, std::uint32_t second) const {
    return MultiplyModulo(m_step, first) ^ second;
}

} // namespace kinglet::protocol
