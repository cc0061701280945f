/*
 * Encodes network replies and parses them back, with one block empty each time, then checks that
 * shortened replies are refused.
 */
#include "kinglet/protocol/byte_order.h"
#include "kinglet/protocol/network_reply.h"

#include <gtest/gtest.h>
#include <vector>

namespace kinglet::protocol {
namespace {

TEST(NetworkReply, AdaptersWithoutParametersEndAtTheSecondCount) {
    const std::vector<std::byte> adapters(kAdapterInfoSize, std::byte{7});
    const auto reply = EncodeNetworkInfoReply(adapters, {});
    ASSERT_EQ(reply.size(), 4 + kAdapterInfoSize + 4);
    // The second count follows the first count and the adapter bytes, and is present even when its
    // block is empty.
    EXPECT_EQ(LoadLE<uint32_t>(reply.data() + 4 + kAdapterInfoSize), 0u);

    const auto parsed = ParseNetworkInfoReply(reply);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->adapters.size(), kAdapterInfoSize);
    EXPECT_TRUE(parsed->params.empty());
}

TEST(NetworkReply, CountsThatRunPastTheBytesAreRejected) {
    const std::vector<std::byte> params(kNetworkParamsSize, std::byte{1});
    auto reply = EncodeNetworkInfoReply({}, params);
    ASSERT_TRUE(ParseNetworkInfoReply(reply).has_value());
    // The second count now asks for one byte more than is left.
    reply.pop_back();
    EXPECT_FALSE(ParseNetworkInfoReply(reply).has_value());
    // Two bytes cannot hold even the first count.
    EXPECT_FALSE(ParseNetworkInfoReply(std::span(reply).first(2)).has_value());
}

} // namespace
} // namespace kinglet::protocol
