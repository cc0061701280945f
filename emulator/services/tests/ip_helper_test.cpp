/*
 * Checks the byte layout and size negotiation of the IP helper data. Each query is made first
 * without a buffer to learn the size, then with one, and the filled block is read at fixed offsets
 * as a 32-bit device program would see it.
 */
#include "kinglet/emulator/services/network/ip_helper_data.h"

#include <cstring>
#include <gtest/gtest.h>

namespace kinglet::emulator {
namespace {

// Copies four bytes in host order, so the expected values assume a little-endian host. The caller
// must keep at + 4 within the block.
uint32_t word(const std::vector<uint8_t>& b, size_t at) {
    uint32_t v;
    std::memcpy(&v, &b[at], 4);
    return v;
}
// Reads up to the first zero byte, so the field must be terminated inside the block.
std::string text(const std::vector<uint8_t>& b, size_t at) {
    return reinterpret_cast<const char*>(&b[at]);
}

TEST(IpHelper, AdapterRecordsAreChainedAndSizedAsThePlatformDoes) {
    IpHelperData data;
    NetworkAdapter first;
    first.name = "SMSC91C1";
    first.description = "SMSC 91C111 Ethernet";
    first.hardwareAddress = {0x00, 0x0E, 0x12, 0x34, 0x56, 0x78};
    first.index = 2;
    first.dhcpEnabled = true;
    first.ipAddress = "192.168.0.40";
    first.subnetMask = "255.255.255.0";
    first.gateway = "192.168.0.1";
    first.leaseObtained = 1700000000;
    NetworkAdapter second = first;
    second.name = "USB RNDIS";
    NetworkParameters params;
    params.hostName = "Quillon";
    params.dnsServers = {"192.168.0.2"};
    data.set({first, second}, params);

    uint32_t size = 0;
    // Without a buffer the call fails with 111 (buffer overflow) and reports the space needed, 640
    // bytes per adapter.
    EXPECT_EQ(data.adaptersInfo(nullptr, &size), 111u);
    ASSERT_EQ(size, 2 * 640u);
    std::vector<uint8_t> block(size);
    ASSERT_EQ(data.adaptersInfo(block.data(), &size), 0u);
    // The link to the next record is a 32-bit field, so it is compared with the low 32 bits of the
    // host address.
    EXPECT_EQ(word(block, 0),
              static_cast<uint32_t>(reinterpret_cast<uintptr_t>(block.data() + 640)));
    EXPECT_EQ(word(block, 640), 0u); // the last record ends the chain
    EXPECT_EQ(text(block, 8), "SMSC91C1");
    EXPECT_EQ(text(block, 268), "SMSC 91C111 Ethernet");
    // The address length is at 400 and its bytes start at 404, so offset 405 is the second byte,
    // 0x0E.
    EXPECT_EQ(word(block, 400), 6u);
    EXPECT_EQ(block[405], 0x0E);
    EXPECT_EQ(word(block, 412), 2u);
    EXPECT_EQ(word(block, 420), 1u);
    EXPECT_EQ(text(block, 432), "192.168.0.40");
    EXPECT_EQ(text(block, 448), "255.255.255.0");
    EXPECT_EQ(text(block, 472), "192.168.0.1");
    EXPECT_EQ(word(block, 632), 1700000000u);
    EXPECT_EQ(text(block, 640 + 8), "USB RNDIS");

    // A size that is too small is replaced by the required one, here 100 by 584.
    size = 100;
    EXPECT_EQ(data.networkParams(nullptr, &size), 111u);
    ASSERT_EQ(size, 584u);
    std::vector<uint8_t> parameters(size);
    ASSERT_EQ(data.networkParams(parameters.data(), &size), 0u);
    EXPECT_EQ(text(parameters, 0), "Quillon");
    EXPECT_EQ(text(parameters, 272), "192.168.0.2");
    EXPECT_EQ(word(parameters, 308), 1u);

    // With no data set, the result is 232 (no data) rather than a request for a larger buffer.
    IpHelperData none;
    size = 0;
    EXPECT_EQ(none.adaptersInfo(nullptr, &size), 232u);
    EXPECT_EQ(none.networkParams(nullptr, &size), 232u);
    EXPECT_EQ(none.adaptersAddresses(nullptr, &size), 232u);
}

} // namespace
} // namespace kinglet::emulator
