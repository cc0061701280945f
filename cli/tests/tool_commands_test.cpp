// The device tool commands over a scripted link: sysinfo with the network
// rows, physical pages of a committed range, board variables shown and set.
#include "command_runner.h"
#include "device_commands.h"
#include "kinglet/protocol/network_records.h"
#include "kinglet/tools/board_variable_rows.h"

#include <cstring>
#include <gtest/gtest.h>

namespace kinglet::cli {
namespace {

namespace wire = kinglet::protocol;

// Each test queues the device's replies before Run, in the order the command will read them, and
// afterwards checks the printed text or the bytes the command sent. A reply missing or out of
// order makes the command fail or misread what follows.
class ToolCommandTest : public testing::LinkCommandTest {
protected:
    void ReplyDeviceInfo(std::u16string_view platform) {
        wire::DeviceInfoRecord info;
        auto ref = info.ref();
        ref.SetProcessorArchitecture(wire::kArchitectureArm);
        ref.SetProcessorType(2577);
        ref.SetMajorVersion(5);
        ref.SetPlatformName(platform);
        ref.SetScreenWidth(240);
        ref.SetScreenHeight(320);
        // 65536 colours are 2 to the power 16, which sysinfo prints as "16 Bits".
        ref.SetColourCount(65536);
        device.Reply(info);
    }
    void ReplyBytes(std::span<const std::byte> bytes) {
        device.Reply(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    }
};

TEST_F(ToolCommandTest, SysinfoPrintsTheDialogsRowsWithTheAdapters) {
    ReplyDeviceInfo(wire::kQuillonPlatformName);
    wire::AdapterInfoRecord adapter;
    const char name[] = "SMSC91C1";
    const char address[] = "192.168.0.40";
    // The span covers the whole array, terminating NUL included: nine bytes for the eight letters
    // of "SMSC91C1".
    adapter.ref().Set(wire::AdapterInfoLayout::AdapterName, std::as_bytes(std::span(name)));
    adapter.ref().Set(wire::AdapterInfoLayout::IpAddress, std::as_bytes(std::span(address)));
    ReplyBytes(wire::EncodeNetworkInfoReply(adapter.bytes(), {}));

    EXPECT_EQ(Run({"sysinfo"}), kExitOk) << err;
    EXPECT_NE(out.find("Architecture             ARM\n"), std::string::npos) << out;
    EXPECT_NE(out.find("CPU Type                 StrongARM\n"), std::string::npos) << out;
    EXPECT_NE(out.find("OS Version               5.00\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Platform Name            Norvane Quillon Platform\n"), std::string::npos);
    EXPECT_NE(out.find("Screen Resolution        240x320 16 Bits\n"), std::string::npos) << out;
    EXPECT_NE(out.find("IP Address               192.168.0.40\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Adapter Name             SMSC91C1\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("Host Name"), std::string::npos); // no network parameters were sent
    const auto headers = device.Headers();
    ASSERT_EQ(headers.size(), 2u);
    // Device information is asked for before network information, matching the order in which the
    // replies were queued.
    EXPECT_EQ(headers[0], (wire::RequestHeader{wire::CMD_GET_SYSTEM_INFO, 0, 0}));
    EXPECT_EQ(headers[1], (wire::RequestHeader{wire::CMD_GET_NETWORK_INFO, 0, 0}));
}

TEST_F(ToolCommandTest, SysinfoFailsWithoutTheDeviceRecord) {
    // No reply is queued, so the first request already goes unanswered.
    EXPECT_EQ(Run({"sysinfo"}), kExitFailed);
    EXPECT_NE(err.find("no system information"), std::string::npos) << err;
}

TEST_F(ToolCommandTest, PhysicalPagesListTheCommittedBlockAtTheAddress) {
    wire::ProcessRecord process;
    process.ref().SetEntrySize(wire::kProcessEntrySize);
    process.ref().SetProcessId(0x42);
    device.Reply(process);
    // A record left at its defaults ends the process list; the replies after it belong to the
    // memory map.
    device.Reply(wire::ProcessRecord());
    // The memory map: a region with a reserved block and a committed one.
    wire::MemoryRecord region, reserved, committed, end;
    // The region runs from 0x10000 to 0x18000, and its two blocks fill it exactly: 0x5000 reserved
    // plus 0x3000 committed make 0x8000.
    wire::RegionSummaryRef(region.bytes().data()).SetAllocationBase(0x10000);
    wire::RegionSummaryRef(region.bytes().data()).SetRegionSize(0x8000);
    wire::RegionSummaryRef(region.bytes().data()).SetRegionType(wire::kMemPrivate);
    wire::RegionBlockRef(reserved.bytes().data()).SetBlockBase(0x10000 | 1);
    wire::RegionBlockRef(reserved.bytes().data()).SetBlockSize(0x5000);
    wire::RegionBlockRef(reserved.bytes().data()).SetBlockType(wire::kMemReserved);
    // The low bit set here is not part of the address: both the printed rows and the page request
    // below start at 0x15000.
    wire::RegionBlockRef(committed.bytes().data()).SetBlockBase(0x15000 | 1);
    wire::RegionBlockRef(committed.bytes().data()).SetBlockSize(0x3000);
    wire::RegionBlockRef(committed.bytes().data()).SetBlockType(wire::kMemPrivate);
    end.ref().MakeEndOfList();
    for (const auto* record : {&region, &reserved, &committed, &end}) {
        device.Reply(*record);
    }
    // The count comes first, then one address per page: 0x3000 bytes in pages of 0x1000 make 3.
    device.ReplyU32(3);
    for (const uint32_t page : {0xA0001000u, 0xA0002000u, 0xA0009000u}) {
        device.ReplyU32(page);
    }
    // 0x16004 lies inside the committed block but neither at its start nor on a page boundary. The
    // whole block is still listed, from 0x15000.
    EXPECT_EQ(Run({"physical-pages", "0x42", "0x16004"}), kExitOk) << err;
    EXPECT_EQ(out, "Virtual Address  Physical Address\n"
                   "0x00015000       0xA0001000\n"
                   "0x00016000       0xA0002000\n"
                   "0x00017000       0xA0009000\n");
    // Last the page table of the block: its start as parameter, its size as payload.
    const std::vector<unsigned char> pageRequest = {3, 0, 8, 0, 0, 0x50, 1, 0,
                                                    4, 0, 0, 0, 0, 0x30, 0, 0};
    // Taking end() - 16 below is valid only when at least 16 bytes were written. In them the
    // numbers are little-endian: 0, 0x50, 1, 0 is 0x15000 and 0, 0x30, 0, 0 is 0x3000.
    ASSERT_GE(device.written.size(), pageRequest.size());
    EXPECT_EQ(std::vector<unsigned char>(device.written.end() - 16, device.written.end()),
              pageRequest);
}

TEST_F(ToolCommandTest, BoardVariablesAreShownAndSetOnlyOnTheQuillonBoard) {
    ReplyDeviceInfo(u"Generic CE Board");
    EXPECT_EQ(Run({"board-vars"}), kExitFailed);
    EXPECT_NE(err.find("not a Norvane Quillon Platform board"), std::string::npos) << err;

    // No reply is queued for this run: the unknown name "colour" is a usage error whatever board
    // is connected.
    EXPECT_EQ(Run({"board-vars", "--set", "colour=red"}), kExitUsage);

    wire::BoardVariablesRecord onDevice;
    wire::SetSerialNumber(onDevice.ref(), "OLD");
    onDevice.ref().SetOptions(5);
    onDevice.ref().SetDeviceName(u"Quillon");
    ReplyDeviceInfo(wire::kQuillonPlatformName);
    device.Reply(onDevice); // read for the edit
    device.Reply(onDevice); // read again before the write
    // The requests of the earlier runs must go, because the offset of the record below is counted
    // from the start of this run.
    device.written.clear();
    // The command succeeds even though no reply is left for reading the variables back after the
    // write.
    EXPECT_EQ(Run({"board-vars", "--set", "token=0x11"}), kExitOk) << err;
    // The platform check, two reads, then the write: header and record.
    constexpr std::size_t kRecordAt = 4 * wire::RequestHeader::kSize;
    ASSERT_GE(device.written.size(), kRecordAt + wire::BoardVariablesLayout::kSize);
    // The view points into device.written without copying, so it has to be checked before another
    // Run can make that vector grow and move its bytes.
    const wire::BoardVariablesView sent(
        reinterpret_cast<const std::byte*>(device.written.data() + kRecordAt));
    // The option value is replaced, not merged: 5 combined with 0x11 would give 0x15.
    EXPECT_EQ(sent.Options(), 0x11u);
    EXPECT_EQ(wire::SerialNumberOf(sent), "OLD"); // not named: kept
    EXPECT_EQ(sent.DeviceName(), u"Quillon");

    device.connected = true; // the read-back after the write ran out of replies
    ReplyDeviceInfo(wire::kQuillonPlatformName);
    // Showing the variables reads them differently from the edit above: a 32-bit value comes
    // first, then a block of kBoardBlockReadSize bytes, instead of a board variables record.
    device.ReplyU32(0x40000);
    std::vector<unsigned char> memory(tools::kBoardBlockReadSize);
    // The record sits at the very start of the block, and the rest stays zero from the vector's
    // construction. The block must be at least as large as the record.
    std::memcpy(memory.data(), onDevice.bytes().data(), onDevice.bytes().size());
    device.Reply(memory.data(), memory.size());
    EXPECT_EQ(Run({"board-vars", "--format", "csv"}), kExitOk) << err;
    EXPECT_NE(out.find("Serial Number,OLD\r\n"), std::string::npos) << out;
    // The value is 5 and not the 0x11 written before, because the link only plays back queued
    // replies and does not store what it is sent.
    EXPECT_NE(out.find("Quillon Options,0x00000005\r\n"), std::string::npos) << out;
}

} // namespace
} // namespace kinglet::cli
