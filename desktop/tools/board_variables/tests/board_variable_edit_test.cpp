// The serial number and token edit of the board variables.
#include "kinglet/protocol/protocol.h"
#include "kinglet/tools/board_variable_edit.h"
#include "kinglet/tools/board_variable_rows.h"
#include "scripted_link_test.h"

#include <gtest/gtest.h>

namespace kinglet::tools {
namespace {

namespace wire = kinglet::protocol;

TEST(BoardVariableEdit, AFortyCharacterSerialIsStoredAsThirtyOneAndAZero) {
    wire::BoardVariablesRecord record;
    auto v = record.ref();
    // These two fields get known values first, so that the checks further down can tell whether
    // ApplyEdit disturbed them.
    v.SetDeviceName(u"Quillon");
    v.SetChecksum(0x600DF00D);
    ApplyEdit(v, {"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcd", 305419896});
    const auto serial = v.SerialNumber();
    // The length is given explicitly because the field is raw bytes. The ten digits and the
    // letters A to U make up the 31 that are kept.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(serial.data()), 31),
              "0123456789ABCDEFGHIJKLMNOPQRSTU");
    EXPECT_EQ(serial[31], std::byte{0});
    // The decimal token is the options word and shows in hexadecimal.
    EXPECT_EQ(v.Options(), 0x12345678u);
    const NameValueRows rows = BoardVariableRows(record.view());
    // Index 18 is the options row, counted from 0 in the order BoardVariableRows builds.
    EXPECT_EQ(rows[18], (NameValueRow{"Quillon Options", "0x12345678"}));
    // The other fields stay as they were.
    EXPECT_EQ(v.DeviceName(), u"Quillon");
    EXPECT_EQ(v.Checksum(), 0x600DF00Du);

    // A short serial over a long one also shows that nothing of the old text remains readable. The
    // accented letter takes two bytes in UTF-8 and the single byte 0xE9 on the device.
    ApplyEdit(v, {"Caf\u00E9", 0}); // ANSI code page on the device
    EXPECT_EQ(EditOf(record.view()).serialNumber, "Caf\u00E9");
    EXPECT_EQ(wire::SerialNumberOf(record.view()), "Caf\xE9");
}

class BoardEditOnLink : public cli::testing::ScriptedLinkTest {};

TEST_F(BoardEditOnLink, WriteReadsTheRecordAgainAndSendsItBackChanged) {
    wire::BoardVariablesRecord onDevice;
    onDevice.ref().SetSignature(0xA5A5);
    wire::SetSerialNumber(onDevice.ref(), "OLD");
    onDevice.ref().SetOptions(1);
    // Replies are queued before the call that consumes them.
    device.Reply(onDevice);
    const auto edit = ReadBoardVariableEdit();
    ASSERT_TRUE(edit.has_value());
    EXPECT_EQ(edit->serialNumber, "OLD");
    EXPECT_EQ(edit->token, 1u);

    // A second reply is needed because WriteBoardVariableEdit reads the record itself and does not
    // build on the earlier edit.
    device.Reply(onDevice);
    device.written.clear();
    ASSERT_TRUE(WriteBoardVariableEdit({"NEW-42", 99}));
    // The read request's 12-byte header, the write request's header, then the whole record. The
    // decoding below therefore starts at offsets 0, 12 and 24.
    ASSERT_EQ(device.written.size(), 12u + 12u + wire::BoardVariablesLayout::kSize);
    const wire::RequestHeader read = wire::RequestHeader::Decode(
        std::span<const std::byte, 12>(reinterpret_cast<const std::byte*>(&device.written[0]), 12));
    const wire::RequestHeader write = wire::RequestHeader::Decode(std::span<const std::byte, 12>(
        reinterpret_cast<const std::byte*>(&device.written[12]), 12));
    EXPECT_EQ(read, (wire::RequestHeader{wire::CMD_DEVICE_VARIABLES, 1, 0}));
    EXPECT_EQ(write, (wire::RequestHeader{wire::CMD_DEVICE_VARIABLES, 0,
                                          wire::BoardVariablesLayout::kSize}));
    const wire::BoardVariablesView sent(reinterpret_cast<const std::byte*>(&device.written[24]));
    EXPECT_EQ(wire::SerialNumberOf(sent), "NEW-42");
    EXPECT_EQ(sent.Options(), 99u);
    // The signature was not part of the edit, so it shows that the record read from the device was
    // the one sent back.
    EXPECT_EQ(sent.Signature(), 0xA5A5u);
}

TEST_F(BoardEditOnLink, AFailedReadWritesNothing) {
    // No reply is queued, so the read fails.
    EXPECT_FALSE(ReadBoardVariableEdit().has_value());
    // Marked as connected again so that the next attempt gets as far as sending its read request,
    // which is the 12 bytes counted below.
    device.connected = true;
    device.written.clear();
    EXPECT_FALSE(WriteBoardVariableEdit({"X", 1}));
    EXPECT_EQ(device.written.size(), 12u); // only the read request
}

} // namespace
} // namespace kinglet::tools
