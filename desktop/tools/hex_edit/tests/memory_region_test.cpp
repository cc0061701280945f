// The memory editor's region read over a scripted link.
#include "kinglet/tools/memory_region.h"
#include "scripted_link_test.h"

#include <gtest/gtest.h>

namespace kinglet::tools {
namespace {

class MemoryRegionRead : public cli::testing::ScriptedLinkTest {};

TEST_F(MemoryRegionRead, ShortReplyLeavesTheRestZeroAndClearsTheLowBit) {
    // The device answers with the number of delivered bytes first, three of the eight requested,
    // and then the bytes.
    device.ReplyU32(3);
    const unsigned char bytes[] = {'a', 'b', 'c'};
    device.Reply(bytes, 3);
    const MemoryRegionCopy copy = ReadMemoryRegion(7, 0x10001, 8);
    EXPECT_TRUE(copy.read);
    EXPECT_EQ(copy.start, 0x10000u);
    EXPECT_EQ(copy.bytes, (std::vector<uint8_t>{'a', 'b', 'c', 0, 0, 0, 0, 0}));
    // Numbers travel with the low byte first: 7, 0, 0, 0 is the process, and 0, 0, 1, 0 the start
    // 0x10000, its low bit already cleared before sending.
    const std::vector<unsigned char> request = {4, 0, 8, 0, 7, 0, 0, 0, 8, 0,
                                                0, 0, 0, 0, 1, 0, 8, 0, 0, 0};
    EXPECT_EQ(device.written, request);
}

TEST_F(MemoryRegionRead, NothingDeliveredIsAFailedRead) {
    // A reply of zero bytes is an answer, yet it counts as a failure.
    device.ReplyU32(0);
    EXPECT_FALSE(ReadMemoryRegion(7, 0x10000, 8).read);
    // Without a connection the caller sees the same failed read.
    device.connected = false;
    EXPECT_FALSE(ReadMemoryRegion(7, 0x10000, 8).read);
}

} // namespace
} // namespace kinglet::tools
