// The device commands over a scripted link: what they send and what they print.
#include "command_runner.h"
#include "device_commands.h"

#include <gtest/gtest.h>

namespace kinglet::cli {
namespace {

using testing::ScriptedDeviceLink;

// Gives these tests their own suite name; the scripted link, the runner and the captured output
// come from the base fixture.
class DeviceCommandTest : public testing::LinkCommandTest {};

TEST_F(DeviceCommandTest, SysinfoPrintsTheDeviceInformationRecord) {
    protocol::DeviceInfoRecord info;
    auto ref = info.ref();
    ref.SetProcessorArchitecture(protocol::kArchitectureArm);
    ref.SetMajorVersion(5);
    ref.SetBuildNumber(1400);
    ref.SetPlatformName(protocol::kQuillonPlatformName);
    ref.SetScreenWidth(240);
    ref.SetScreenHeight(320);
    device.Reply(info);

    EXPECT_EQ(Run({"sysinfo"}), kExitOk) << err;
    // The System Information dialog's rows.
    EXPECT_NE(out.find("Architecture             ARM\n"), std::string::npos) << out;
    // The name column is 23 wide plus the two-space gap, so values start after 25 characters. The
    // minor version was never set, hence the 00 after the 5.
    EXPECT_NE(out.find("OS Version               5.00\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Build Number             1400\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Platform Name            Norvane Quillon Platform\n"), std::string::npos)
        << out;
    // The record's colour depth was left unset, which shows as 0 Bits.
    EXPECT_NE(out.find("Screen Resolution        240x320 0 Bits\n"), std::string::npos) << out;
    EXPECT_EQ(device.Headers().at(0),
              (protocol::RequestHeader{protocol::CMD_GET_SYSTEM_INFO, 0, 0}));
}

TEST_F(DeviceCommandTest, ReadMemoryDumpsWhatTheDeviceSent) {
    // The reply starts with the number of bytes that follow. Here 3 arrive although 16 are asked
    // for, and the command must accept that.
    device.ReplyU32(3);
    const unsigned char bytes[] = {'a', 'b', 0};
    device.Reply(bytes, 3);
    EXPECT_EQ(Run({"read-memory", "7", "0x1000", "16"}), kExitOk) << err;
    // The 13 absent bytes each leave three blanks, so the character column stays in place. The
    // zero byte shows as a dot.
    EXPECT_EQ(out, "00001000  61 62 00" + std::string(13 * 3, ' ') + "  ab.\n");
    // After the first four bytes come the process id 7, the payload length 8, and the payload:
    // address 0x1000 and count 16, each a little-endian 32-bit word.
    const std::vector<unsigned char> request = {4, 0, 8, 0,    7, 0, 0,  0, 8, 0,
                                                0, 0, 0, 0x10, 0, 0, 16, 0, 0, 0};
    EXPECT_EQ(device.written, request);
}

TEST_F(DeviceCommandTest, ProcessCommandsCheckTheProcessFirst) {
    ScriptProcessList(0x2A);
    EXPECT_EQ(Run({"kill", "99"}), kExitNotFound);
    EXPECT_NE(err.find("no process 99"), std::string::npos);
    EXPECT_EQ(device.Headers().size(), 1u); // only the process list was asked for

    // The first run used up its scripted list, so the second needs its own. Headers pile up across
    // both runs, which is why the last one is checked.
    ScriptProcessList(0x2A);
    EXPECT_EQ(Run({"kill", "0x2A"}), kExitOk) << err;
    EXPECT_EQ(device.Headers().back(),
              (protocol::RequestHeader{protocol::CMD_TERMINATE_PROCESS, 0x2A, 0}));
}

TEST_F(DeviceCommandTest, BadArgumentsAreRefusedBeforeAnythingIsSent) {
    EXPECT_EQ(Run({"priority", "0x10", "300"}), kExitUsage);
    EXPECT_EQ(Run({"suspend", "ten"}), kExitUsage);
    EXPECT_EQ(Run({"zones", "thread", "1"}), kExitUsage);
    EXPECT_EQ(Run({"reg-export", "HKEY_NOWHERE"}), kExitUsage);
    // No reply is scripted, so each command has to fail on its arguments alone.
    EXPECT_TRUE(device.written.empty());
}

TEST_F(DeviceCommandTest, AFailedZoneQueryReportsTheDeviceError) {
    protocol::DebugZoneRecord failed;
    // A failed query carries its error code in the zone mask field, so the 87 set here must turn
    // up in the message.
    failed.ref().SetZoneMask(87);
    device.Reply(failed);
    EXPECT_EQ(Run({"zones", "module", "0x80000000"}), kExitFailed);
    EXPECT_NE(err.find("device error 87"), std::string::npos) << err;
}

// A program the device does not start fails the command with its name and the
// device's reason; one that starts prints nothing.
TEST_F(DeviceCommandTest, RunNamesTheProgramAndWhyItDidNotStart) {
    struct Case {
        const char* program;
        uint32_t deviceError;
        int status;
        const char* said;
    };
    for (const Case c : {
             Case{"\\windows\\calc.exe", 0, kExitOk, ""},
             Case{"\\readme.txt", 193, kExitFailed,
                  "kinglet run: \\readme.txt is not a valid Win32 application.\n"},
             Case{"\\absent.exe", 2, kExitFailed,
                  "kinglet run: cannot start \\absent.exe: The system cannot find the file "
                  "specified.\n"},
         }) {
        device.written.clear();
        device.ReplyU32(c.deviceError);
        EXPECT_EQ(Run({"run", c.program}), c.status) << c.program;
        EXPECT_EQ(err, c.said);
        ASSERT_FALSE(device.Headers().empty());
        EXPECT_EQ(device.Headers().front().command, protocol::CMD_CREATE_PROCESS);
    }
}

} // namespace
} // namespace kinglet::cli
