// The rows of the board variables block.
#include "kinglet/tools/board_variable_rows.h"
#include "scripted_link_test.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace kinglet::tools {
namespace {

namespace wire = kinglet::protocol;

// Loader and kernel fields get different versions, checksums and dates, so a row that took its
// value from the wrong one would fail the comparison.
wire::BoardVariablesRecord QuillonBlock() {
    wire::BoardVariablesRecord record;
    auto v = record.ref();
    v.SetSignature(0x5155494C);
    v.SetLoaderVersionMajor(2);
    v.SetLoaderVersionMinor(1);
    v.SetKernelVersionMajor(5);
    v.SetKernelVersionMinor(4);
    // Bytes in the order they are displayed, so the expected text does not depend on the host's
    // byte order.
    const unsigned char ip[] = {192, 168, 0, 40};
    const unsigned char mask[] = {255, 255, 255, 0};
    v.SetIpAddress(std::as_bytes(std::span(ip)));
    v.SetSubnetMask(std::as_bytes(std::span(mask)));
    v.SetUseDhcp(7);
    v.SetSpp(1);
    v.SetAutoCount(3);
    // Only four hexadecimal digits, so the expected "0x0000BEEF" also checks the padding.
    v.SetLoaderChecksum(0xBEEF);
    v.SetKernelChecksum(0xCAFE0001);
    v.SetAutoLaunch(0);
    v.SetTransport(2);
    v.SetLanguage(1033);
    wire::SetSerialNumber(v, "QX240-0017-4471");
    v.SetLoaderBuildDate(u"Feb 02 2026");
    v.SetLoaderBuildTime(u"09:12:44");
    v.SetKernelBuildDate(u"Apr 21 2026");
    v.SetKernelBuildTime(u"17:03:10");
    v.SetDeviceName(u"Quillon");
    v.SetPageCounter(12);
    v.SetOptions(17);
    v.SetDebugFlag(0);
    v.SetChecksum(0x1234ABCD);
    return record;
}

TEST(BoardVariableRows, EveryShownFieldInTheBlocksOrder) {
    // Comparing the whole list at once fixes the labels, their order and their number. The
    // temporary record lives until the end of the full expression, so the view into it stays valid
    // during the comparison.
    EXPECT_EQ(BoardVariableRows(QuillonBlock().view()),
              (NameValueRows{{"Signature", "0x5155494C"},
                             {"Loader Version", "2.1"},
                             {"Kernel Version", "5.4"},
                             {"IP Address", "192.168.0.40"},
                             {"Subnet Mask", "255.255.255.0"},
                             {"Use DHCP", "Yes"}, // any value but 0
                             {"SPP", "1"},
                             {"Auto Count", "3"},
                             {"Loader CRC", "0x0000BEEF"},
                             {"Kernel CRC", "0xCAFE0001"},
                             {"Auto Launch", "No"},
                             {"Transport", "2"},
                             {"Lauguage", "1033"},
                             {"Serial Number", "QX240-0017-4471"},
                             {"Loader Build Date/Time", "Feb 02 2026, 09:12:44"},
                             {"Kernel Build Date/Time", "Apr 21 2026, 17:03:10"},
                             {"Device Name", "Quillon"},
                             {"Page Counter", "12"},
                             {"Quillon Options", "0x00000011"},
                             {"Debug Flag", "0"},
                             {"CRC", "0x1234ABCD"}}));
}

class BoardBlockRead : public cli::testing::ScriptedLinkTest {};

TEST_F(BoardBlockRead, TheBlockIsTheStartOfTheBoardsPhysicalMemory) {
    // The device first answers with its chunk size and then with the data. At 0x10000 per chunk,
    // the 0x40000 bytes arrive in four chunks, queued below as one reply.
    device.ReplyU32(0x10000); // chunk size
    std::vector<unsigned char> memory(kBoardBlockReadSize);
    const auto block = QuillonBlock();
    // Only the front of the zero-filled memory holds the record, so the rows come out right only
    // if the view starts at the block's first byte.
    std::memcpy(memory.data(), block.bytes().data(), block.bytes().size());
    device.Reply(memory.data(), memory.size());
    const NameValueRows rows = ReadBoardVariableRows();
    // Fatal, because the next check indexes into the rows and an empty list would be read out of
    // bounds.
    ASSERT_EQ(rows.size(), 21u);
    EXPECT_EQ(rows[13], (NameValueRow{"Serial Number", "QX240-0017-4471"}));
    EXPECT_EQ(device.Headers().at(0),
              (wire::RequestHeader{wire::CMD_READ_PHYSICAL, kBoardBlockPhysicalAddress, 4}));
}

TEST_F(BoardBlockRead, AShortReadOrAZeroChunkListsNothing) {
    // A chunk size of 0 ends the read without rows, although no data was queued after it.
    device.ReplyU32(0);
    EXPECT_TRUE(ReadBoardVariableRows().empty());
    device.ReplyU32(0x1000);
    // Three chunks of 0x1000 arrive out of the 0x40000 bytes asked for, and then the replies run
    // out. The part that came could hold the record, yet no rows are made from an incomplete
    // block.
    std::vector<unsigned char> part(0x3000);
    device.Reply(part.data(), part.size());
    EXPECT_TRUE(ReadBoardVariableRows().empty());
}

} // namespace
} // namespace kinglet::tools
