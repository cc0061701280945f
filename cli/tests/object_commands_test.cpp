// The commands that share the monitor's object actions, over a scripted link.
#include "command_runner.h"
#include "device_commands.h"

#include <gtest/gtest.h>

namespace kinglet::cli {
namespace {

namespace wire = kinglet::protocol;

class ObjectCommandTest : public testing::LinkCommandTest {};

TEST_F(ObjectCommandTest, ObjectDetailsPrintsThePopupLinesOfOneHandle) {
    // The process is looked up before its handles are requested, so a process list has to come
    // first in the replies and the handle request is the second header.
    ScriptProcessList(0x2A);
    wire::SemaphoreHandleRecord semaphore;
    auto ref = semaphore.ref();
    ref.SetRecordSize(wire::HandleLayout::kSize);
    ref.SetHandleValue(0x1C);
    ref.SetObjectType(wire::kHandleTypeSemaphore);
    ref.SetCount(2);
    ref.SetMaximumCount(5);
    device.Reply(semaphore);
    // A default record, with no size set, ends the handle list.
    device.Reply(wire::HandleRecord());
    EXPECT_EQ(Run({"object-details", "0x2A", "0x1C"}), kExitOk) << err;
    EXPECT_EQ(out, "lCount: 2\nlMaxCount: 5\nlPending: 0\n");
    EXPECT_EQ(device.Headers().at(1), (wire::RequestHeader{wire::CMD_LIST_HANDLES, 0x2A, 0}));

    // The first run has read everything queued so far, so these replies are the next ones the link
    // delivers. This time the handle list is empty.
    ScriptProcessList(0x2A);
    device.Reply(wire::HandleRecord());
    EXPECT_EQ(Run({"object-details", "0x2A", "0x99"}), kExitNotFound);
    EXPECT_NE(err.find("no handle 0x99"), std::string::npos) << err;
}

TEST_F(ObjectCommandTest, LoadedByFindsTheModuleByNameAndListsItsUsers) {
    ScriptProcessList(0x2A);
    wire::ModuleRecord module;
    module.ref().SetEntrySize(1076);
    module.ref().SetModuleId(0x77);
    module.ref().SetProcessId(0x2A);
    module.ref().SetLoadAddress(0x10000);
    module.ref().SetModuleName(u"COREDLL.dll");
    device.Reply(module);
    device.Reply(wire::ModuleRecord());
    // The users are queued with 0x30 first, but the expected output starts with 0x2A: the command
    // sorts them instead of keeping the device's order.
    for (const auto& [pid, name] : {std::pair{0x30u, u"b.exe"}, std::pair{0x2Au, u"a.exe"}}) {
        wire::ModuleUserRecord user;
        user.ref().SetEntrySize(wire::kProcessEntrySize);
        user.ref().SetProcessId(pid);
        user.ref().SetExeFile(name);
        device.Reply(user);
    }
    device.Reply(wire::ModuleUserRecord());
    // The argument is in lower case while the device reports "COREDLL.dll", so the match has to
    // ignore case.
    EXPECT_EQ(Run({"loaded-by", "0x2A", "coredll.dll"}), kExitOk) << err;
    EXPECT_EQ(out, "<0000002A>: a.exe\n<00000030>: b.exe\n");
    EXPECT_EQ(device.Headers().back().command, wire::CMD_LIST_MODULE_USERS);

    // With an empty module list there is no module id to ask about, so no user list is scripted.
    ScriptProcessList(0x2A);
    device.Reply(wire::ModuleRecord());
    EXPECT_EQ(Run({"loaded-by", "0x2A", "nothing.dll"}), kExitNotFound);
}

TEST_F(ObjectCommandTest, WindowCommandsSendTheirRequests) {
    EXPECT_EQ(Run({"close-window", "0x500"}), kExitOk) << err;
    // Little-endian words: command 0x00060004, parameter 0x500 and payload length 12, then the
    // payload itself, which is 16, 0, 0.
    const std::vector<unsigned char> close = {4,  0, 6, 0, 0, 5, 0, 0, 12, 0, 0, 0,
                                              16, 0, 0, 0, 0, 0, 0, 0, 0,  0, 0, 0};
    EXPECT_EQ(device.written, close);
    // Headers() steps through the written bytes 12 at a time from the start, so the earlier
    // request has to go before index 0 can mean the next one.
    device.written.clear();
    EXPECT_EQ(Run({"bring-to-top", "0x500"}), kExitOk) << err;
    EXPECT_EQ(device.Headers().at(0),
              (wire::RequestHeader{wire::CMD_BRING_WINDOW_TO_TOP, 0x500, 0}));
    device.connected = false;
    EXPECT_EQ(Run({"close-window", "0x500"}), kExitFailed);
    // The link is still down here, yet the result is a usage error: the window argument is checked
    // before the link matters.
    EXPECT_EQ(Run({"bring-to-top", "window"}), kExitUsage);
}

} // namespace
} // namespace kinglet::cli
