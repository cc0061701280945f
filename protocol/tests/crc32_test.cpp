#include "kinglet/protocol/crc32.h"

#include <gtest/gtest.h>
#include <string_view>

namespace kinglet::protocol {
namespace {

std::uint32_t CrcOf(std::string_view text) {
    return Crc32({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

TEST(Crc32, MatchesTheKnownCheckValues) {
    EXPECT_EQ(CrcOf(""), 0u);
    EXPECT_EQ(CrcOf("123456789"), 0xCBF43926u);
    EXPECT_EQ(CrcOf("IEND"), 0xAE426082u); // the trailer chunk of every PNG file
}

} // namespace
} // namespace kinglet::protocol
