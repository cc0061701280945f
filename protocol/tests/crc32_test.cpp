#include "kinglet/protocol/crc32.h"

#include <algorithm>
#include <cstddef>
#include <gtest/gtest.h>
#include <string_view>
#include <vector>

namespace kinglet::protocol {
namespace {

std::uint32_t CrcOf(std::string_view text) {
    return Crc32({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

// The definition itself: one bit at a time, no table.
std::uint32_t BitwiseCrc(std::span<const std::uint8_t> bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const std::uint8_t byte : bytes) {
        crc ^= byte;
        for (int k = 0; k < 8; ++k) {
            crc = (crc & 1) != 0 ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
        }
    }
    return ~crc;
}

// Bytes of no pattern (a fixed pseudo-random sequence).
std::vector<std::uint8_t> VariedBytes(std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    std::uint32_t seed = 0x12345678u;
    for (std::uint8_t& byte : bytes) {
        seed = seed * 1103515245u + 12345u;
        byte = static_cast<std::uint8_t>(seed >> 16);
    }
    return bytes;
}

TEST(Crc32, MatchesTheKnownCheckValues) {
    EXPECT_EQ(CrcOf(""), 0u);
    EXPECT_EQ(CrcOf("123456789"), 0xCBF43926u);
    EXPECT_EQ(CrcOf("IEND"), 0xAE426082u); // the trailer chunk of every PNG file
}

// Every length around the eight-byte steps, at every start offset, over
// varied bytes and over erased flash (all 0xFF).
TEST(Crc32, MatchesTheBitwiseDefinitionAtEveryLengthAndOffset) {
    const std::vector<std::vector<std::uint8_t>> inputs{VariedBytes(300),
                                                        std::vector<std::uint8_t>(300, 0xFF)};
    for (const std::vector<std::uint8_t>& bytes : inputs) {
        for (std::size_t offset = 0; offset < 8; ++offset) {
            for (std::size_t length = 0; length + offset <= bytes.size();
                 length += 1 + length / 8) {
                const std::span<const std::uint8_t> part(bytes.data() + offset, length);
                ASSERT_EQ(Crc32(part), BitwiseCrc(part))
                    << "offset " << offset << " length " << length;
            }
        }
    }
}

// Two runs' CRCs joined give the CRC of the runs one after the other, for
// empty, short, odd and chunk-long second runs.
TEST(Crc32, JoinedCrcsAreTheCrcOfTheRunsTogether) {
    std::vector<std::uint8_t> bytes = VariedBytes(70000);
    std::fill(bytes.begin() + 1000, bytes.end(), 0xFF); // erased flash after a header
    const std::span<const std::uint8_t> all(bytes);
    for (const std::size_t cut : {0ul, 1ul, 7ul, 1000ul, 4096ul}) {
        for (const std::size_t second : {0ul, 1ul, 3ul, 8ul, 999ul, 65536ul}) {
            const auto head = all.subspan(0, cut);
            const auto tail = all.subspan(cut, second);
            const std::uint32_t whole = Crc32(all.subspan(0, cut + second));
            EXPECT_EQ(Crc32Combine(Crc32(head), Crc32(tail), second), whole)
                << cut << " + " << second;
            EXPECT_EQ(Crc32Joiner(second)(Crc32(head), Crc32(tail)), whole)
                << cut << " + " << second;
        }
    }
}

TEST(Crc32, PiecesContinueWhereTheLastOneEnded) {
    const std::string_view text = "The quick brown fox jumps over the lazy dog";
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        const std::uint32_t first = Crc32({bytes, cut});
        EXPECT_EQ(Crc32({bytes + cut, text.size() - cut}, first), 0x414FA339u) << cut;
    }
}

} // namespace
} // namespace kinglet::protocol
