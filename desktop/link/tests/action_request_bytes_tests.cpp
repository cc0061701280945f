/*
 * Checks the exact bytes that menu commands of the list rows put on the device stream. Two links
 * take part: the scripted one in env feeds records to the lists, while the connected one records
 * what the actions send. A row is shown first, its command is run, and the recorded bytes are
 * compared with a message built by Wire. Answers to prompts have to be set before the command that
 * asks for them.
 */
#include "actions/kinds_with_actions.h"
#include "link_fixture.h"
#include "wire_bytes.h"

#include <functional>
#include <gtest/gtest.h>
#include <kinglet/link/action_requests_adapter.h>
#include <kinglet/lists/actions/context_menus.h>
#include <kinglet/lists/actions/list_actions.h>
#include <kinglet/protocol/protocol.h>

namespace kinglet::lists::actions {
namespace {

namespace wire = kinglet::protocol;
using link::testing::Wire;
using namespace testing;

// The list kinds fetch from a scripted list link; the actions' requests go
// through the request operations onto a connected link's stream.
class ActionBytesTest : public link::testing::ConnectedLinkTest,
                        protected KindsWithActions<link::CActionRequestsAdapter> {
protected:
    // Clears the stream first, so the result holds the traffic of this one action and not that of
    // earlier steps.
    std::vector<std::byte> Sent(const std::function<void()>& action) {
        stream->sent.clear();
        action();
        return stream->sent;
    }
};

// The steps share one fixture and build on each other: the prompt answers set at the start serve
// the commands further down as well.
TEST_F(ActionBytesTest, EveryCommandSendsItsRequest) {
    prompts.answerYes = true;
    // The spaces around the number are deliberate: the priority command below must send plain 200.
    prompts.typed = u" 200 ";
    auto& process = ShowOne<wire::ProcessRecord>(processes, Make<wire::ProcessRecord>([](auto& p) {
                                                     p.SetEntrySize(wire::kProcessEntrySize);
                                                     p.SetProcessId(0x42);
                                                     p.SetExeFile(u"a.exe");
                                                 }));
    env.link.Script({}, EndOf<wire::ProcessRecord>()); // the refresh after success
    EXPECT_EQ(Sent([&] { process.OnCommand(kCmdTerminateProcess); }),
              Wire().Header(wire::CMD_TERMINATE_PROCESS, 0x42, 0).bytes());
    const auto other = Make<wire::ProcessRecord>([](auto& p) {
        p.SetEntrySize(wire::kProcessEntrySize);
        p.SetProcessId(0x43);
    });
    auto& again = ShowOne<wire::ProcessRecord>(processes, other);
    // The refresh lists process 0x43 once more, as its row is used again for the module command.
    env.link.Script({other}, EndOf<wire::ProcessRecord>());
    EXPECT_EQ(Sent([&] { again.OnCommand(kCmdCompactHeap); }),
              Wire().Header(wire::CMD_COMPACT_HEAPS, 0x43, 0).bytes());
    // The path is cut to the payload's 260 characters.
    const std::u16string longPath(300, u'x');
    prompts.modulePath = longPath;
    // The length 524 is 4 bytes of process id plus 260 characters of 2 bytes each. The 40
    // characters beyond that must not appear.
    EXPECT_EQ(Sent([&] { again.OnCommand(kCmdLoadModule); }),
              Wire()
                  .Header(wire::CMD_LOAD_MODULE, 0, 524)
                  .U32(0x43)
                  .Units(std::u16string(260, u'x'))
                  .bytes());

    auto& thread = ShowOne<wire::ThreadArmRecord>(threads, Make<wire::ThreadArmRecord>([](auto& t) {
                                                      t.SetEntrySize(28);
                                                      t.SetThreadId(0x7001);
                                                  }));
    // These three requests differ only in their command number; the thread id is the parameter and
    // there is no payload.
    const struct {
        int command;
        uint32_t request;
    } threadCommands[] = {{kCmdTerminateThread, wire::CMD_TERMINATE_THREAD},
                          {kCmdSuspendThread, wire::CMD_SUSPEND_THREAD},
                          {kCmdResumeThread, wire::CMD_RESUME_THREAD}};
    for (const auto& c : threadCommands) {
        // The command is printed on a mismatch, since the loop gives no other hint of which entry
        // failed.
        EXPECT_EQ(Sent([&] { thread.OnCommand(c.command); }),
                  Wire().Header(c.request, 0x7001, 0).bytes())
            << c.command;
    }
    // The typed text arrives as one 32-bit value, hence the payload length of 4.
    EXPECT_EQ(Sent([&] { thread.OnCommand(kCmdSetPriority); }),
              Wire().Header(wire::CMD_SET_THREAD_PRIORITY, 0x7001, 4).U32(200).bytes());

    // Load address and handle differ by one, so the expected bytes prove that the handle is what
    // gets sent.
    auto& module = ShowOne<wire::ModuleRecord>(modules, Make<wire::ModuleRecord>([](auto& m) {
                                                   m.SetEntrySize(1076);
                                                   m.SetProcessId(0x42);
                                                   m.SetLoadAddress(0x10000);
                                                   m.SetModuleHandle(0x10001);
                                               }));
    EXPECT_EQ(Sent([&] { module.OnCommand(kCmdUnloadModule); }),
              Wire().Header(wire::CMD_UNLOAD_MODULE, 0, 8).U32(0x42).U32(0x10001).bytes());

    auto& window = ShowOne<wire::WindowRecord>(windowKind, Make<wire::WindowRecord>([](auto& w) {
                                                   w.SetRecordSize(1152);
                                                   w.SetWindowHandle(0x500);
                                                   w.SetIsTopLevel(1);
                                               }));
    EXPECT_EQ(Sent([&] { window.OnCommand(kCmdBringWindowToTop); }),
              Wire().Header(wire::CMD_BRING_WINDOW_TO_TOP, 0x500, 0).bytes());
    // Closing has no request of its own: it is posted as message 16 with both parameters zero,
    // three values of 4 bytes that make the length 12.
    EXPECT_EQ(Sent([&] { window.OnCommand(kCmdCloseWindow); }),
              Wire().Header(wire::CMD_POST_MESSAGE, 0x500, 12).U32(16).U32(0).U32(0).bytes());
    // Enabling a window must put nothing on the stream. The check after it shows that none of the
    // commands cost the connection.
    EXPECT_TRUE(Sent([&] { window.OnCommand(kCmdEnableWindow); }).empty());
    EXPECT_TRUE(link.IsConnected());
}

} // namespace
} // namespace kinglet::lists::actions
