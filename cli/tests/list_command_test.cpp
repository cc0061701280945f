// The list commands against a scripted link: the cells are the monitor's
// formatters' texts, in the monitor's order.
#include "cli_app.h"
#include "connected_fake_link.h"
#include "device_commands.h"
#include "scripted_device_link.h"

#include <gtest/gtest.h>
#include <sstream>

namespace kinglet::cli {
namespace {

using testing::ScriptedDeviceLink;

protocol::ProcessRecord Process(uint32_t pid, std::u16string_view exe, std::u16string_view path,
                                std::u16string_view commandLine) {
    protocol::ProcessRecord record;
    auto ref = record.ref();
    ref.SetEntrySize(protocol::kProcessEntrySize);
    ref.SetProcessId(pid);
    ref.SetExeFile(exe);
    ref.SetSlotNumber(static_cast<uint8_t>(pid & 0xFF));
    protocol::PackProcessPathArea(ref, path, commandLine);
    return record;
}

void ReplyEnd(ScriptedDeviceLink& link, std::size_t size) {
    const std::vector<unsigned char> end(size, 0);
    link.Reply(end.data(), end.size());
}

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

Outcome RunWords(link::CDeviceLink& link, const std::vector<std::string>& words) {
    std::string error;
    const auto arguments = ParseArguments(words, error);
    EXPECT_TRUE(arguments.has_value()) << error;
    std::ostringstream out, err;
    const int status = RunOnLink(*arguments, link, out, err);
    return {status, out.str(), err.str()};
}

void ScriptProcesses(ScriptedDeviceLink& link) {
    link.Reply(Process(0x2A, u"shell.exe", u"\\Windows\\shell.exe", u""));
    link.Reply(Process(0x07, u"pword.exe", u"\\Windows\\pword.exe",
                       std::u16string_view(u"/n\0a, \"b\".pwd\0\0", 15)));
    ReplyEnd(link, protocol::ProcessLayout::kSize);
}

TEST(ListCommand, ProcessesAsCsvWithChosenColumnsAndOrder) {
    ScriptedDeviceLink link;
    ScriptProcesses(link);
    const Outcome run = RunWords(link, {"ps", "--columns", "PID,Process,Cmd line", "--sort", "PID",
                                        "--desc", "--format", "csv"});
    EXPECT_EQ(run.status, kExitOk) << run.err;
    EXPECT_EQ(run.out, "PID,Process,Cmd line\r\n"
                       "0x0000002A,shell.exe,\r\n"
                       "0x00000007,pword.exe,\"/n a, \"\"b\"\".pwd \"\r\n");
    ASSERT_EQ(link.Headers().size(), 1u);
    EXPECT_EQ(link.Headers()[0], (protocol::RequestHeader{protocol::CMD_LIST_PROCESSES, 0, 0}));
}

TEST(ListCommand, DetailListsAskForTheNamedProcess) {
    ScriptedDeviceLink link;
    ScriptProcesses(link);
    protocol::ThreadArmRecord thread;
    thread.ref().SetEntrySize(protocol::kThreadEntrySize);
    thread.ref().SetThreadId(0x1234);
    thread.ref().SetOwnerProcessId(0x2A);
    link.Reply(thread);
    ReplyEnd(link, protocol::ThreadArmLayout::kSize);

    const Outcome run = RunWords(link, {"threads", "0x2A", "--columns", "TID", "--format", "json"});
    EXPECT_EQ(run.status, kExitOk) << run.err;
    EXPECT_EQ(run.out, "[\n  {\"TID\": \"0x1234\"}\n]\n");
    const auto headers = link.Headers();
    ASSERT_EQ(headers.size(), 2u);
    EXPECT_EQ(headers[1], (protocol::RequestHeader{protocol::CMD_LIST_THREADS, 0x2A, 0}));
}

TEST(ListCommand, UnknownProcessesAndColumnsAreReported) {
    ScriptedDeviceLink link;
    ScriptProcesses(link);
    const Outcome missing = RunWords(link, {"handles", "99"});
    EXPECT_EQ(missing.status, kExitNotFound);
    EXPECT_NE(missing.err.find("no process 99"), std::string::npos);

    ScriptedDeviceLink again;
    ScriptProcesses(again);
    const Outcome badColumn = RunWords(again, {"ps", "--columns", "PID,Nonsense"});
    EXPECT_EQ(badColumn.status, kExitUsage);
    EXPECT_NE(badColumn.err.find("no column \"Nonsense\""), std::string::npos);
}

TEST(ListCommand, ALostLinkIsAFailureNotAnEmptyList) {
    ScriptedDeviceLink link;
    link.Reply(Process(0x2A, u"shell.exe", u"\\Windows\\shell.exe", u"")); // and no end record
    const Outcome run = RunWords(link, {"ps"});
    EXPECT_EQ(run.status, kExitFailed);
    EXPECT_NE(run.err.find("lost"), std::string::npos);
}

// The device link itself over a stream whose reply to the list request is
// cut after a number of bytes, as a connection that breaks mid-reply does: at
// the first byte, inside the first record, between records and inside the end
// record. Each is a failure that prints no row; the whole reply is the control.
TEST(ListCommand, AReplyCutAtAnyByteFailsAndPrintsNoRow) {
    ScriptedDeviceLink records; // only gathers the reply's bytes
    ScriptProcesses(records);
    const std::size_t record = protocol::ProcessLayout::kSize;
    const std::size_t whole = records.replies.size();
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"ps"}, std::vector<std::string>{"ps", "--watch", "1"}}) {
        for (const std::size_t cut : {std::size_t{0}, std::size_t{1}, record / 2, record,
                                      record + 7, 2 * record, whole - 1, whole}) {
            const bool watch = words.size() > 1;
            if (watch && cut == whole) {
                continue; // a watch over a whole reply ends only when the link does
            }
            SCOPED_TRACE((watch ? "ps --watch, cut at " : "ps, cut at ") + std::to_string(cut));
            link::testing::ConnectedFakeLink connected;
            ASSERT_TRUE(connected.connected());
            connected.Answer(records.replies.data(), cut);
            const Outcome run = RunWords(connected.link, words);
            if (cut == whole) {
                EXPECT_EQ(run.status, kExitOk) << run.err;
                EXPECT_NE(run.out.find("pword.exe"), std::string::npos) << run.out;
                continue;
            }
            EXPECT_EQ(run.status, kExitFailed);
            EXPECT_NE(run.err.find("the link to the device was lost"), std::string::npos)
                << run.err;
            EXPECT_EQ(run.out, "");
        }
    }
}

} // namespace
} // namespace kinglet::cli

namespace kinglet::cli {
namespace {

// --filter keeps the rows with a shown cell containing the text, in any case;
// the cells looked at are the shown ones only.
TEST(ListCommand, FilterKeepsTheRowsWhoseShownCellsContainTheText) {
    struct Case {
        const char* filter;
        const char* columns;
        const char* out;
    };
    const Case cases[] = {
        {"PWORD", "PID,Process", "PID,Process\r\n0x00000007,pword.exe\r\n"},
        {"0x0000002a", "PID,Process", "PID,Process\r\n0x0000002A,shell.exe\r\n"},
        {"\\windows", "PID,Process", "PID,Process\r\n"},
        {"exe", "PID", "PID\r\n"},
    };
    for (const Case& each : cases) {
        ScriptedDeviceLink link;
        ScriptProcesses(link);
        const Outcome run = RunWords(link, {"ps", "--columns", each.columns, "--sort", "PID",
                                            "--desc", "--filter", each.filter, "--format", "csv"});
        EXPECT_EQ(run.status, kExitOk) << run.err;
        EXPECT_EQ(run.out, each.out) << each.filter;
    }
}

} // namespace
} // namespace kinglet::cli
