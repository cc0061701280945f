// The list commands against a scripted link: the cells are the monitor's
// formatters' texts, in the monitor's order.
#include "cli_app.h"
#include "connected_fake_link.h"
#include "device_commands.h"
#include "link_environment.h"
#include "list_command.h"
#include "scripted_device_link.h"

#include <gtest/gtest.h>
#include <optional>
#include <sstream>

namespace kinglet::cli {
namespace {

using testing::ScriptedDeviceLink;

// Builds one list entry the way the device sends it. The entry size is set because an all-zero
// record ends the list, and the slot number is just the low byte of the id, so 0x2A gives 42.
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

// Queues an all-zero record, which ends a device list. The size must be that of the list's own
// record, because the link is a plain byte stream: a shorter end would make the reader run dry,
// and a longer one would leave zeros in front of the next reply.
void ReplyEnd(ScriptedDeviceLink& link, std::size_t size) {
    const std::vector<unsigned char> end(size, 0);
    link.Reply(end.data(), end.size());
}

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

Outcome RunWords(link::CDeviceLink& link, const std::vector<std::string>& words,
                 std::ostringstream& out) {
    std::string error;
    const auto arguments = ParseArguments(words, error);
    EXPECT_TRUE(arguments.has_value()) << error;
    std::ostringstream err;
    const int status = RunOnLink(*arguments, link, out, err);
    return {status, out.str(), err.str()};
}

Outcome RunWords(link::CDeviceLink& link, const std::vector<std::string>& words) {
    std::ostringstream out;
    return RunWords(link, words, out);
}

// Queues one complete process list with 0x2A ahead of 0x07, so an ascending sort on the id would
// turn the two around.
void ScriptProcesses(ScriptedDeviceLink& link) {
    link.Reply(Process(0x2A, u"shell.exe", u"\\Windows\\shell.exe", u""));
    // The explicit length of 15 keeps the embedded nulls; without it the view would stop after
    // "/n". The inner null is printed as a space and the two closing nulls as one trailing space.
    link.Reply(Process(0x07, u"pword.exe", u"\\Windows\\pword.exe",
                       std::u16string_view(u"/n\0a, \"b\".pwd\0\0", 15)));
    ReplyEnd(link, protocol::ProcessLayout::kSize);
}

// A memory map record: a region (bit 0 of the base clear) or one of its blocks.
protocol::MemoryRecord Region(uint32_t base, uint32_t size, std::u16string_view description = u"") {
    protocol::MemoryRecord record;
    protocol::RegionSummaryRef region(record.bytes().data());
    region.SetAllocationBase(base);
    region.SetRegionSize(size);
    region.SetRegionType((base & 1) ? protocol::kMemPrivate : protocol::kMemImage);
    region.SetAllocationProtect(protocol::kPageExecuteRead);
    region.SetBlockCount(1);
    record.ref().SetDescription(description);
    return record;
}

// The memory map of the regions at `bases` (64 KiB each, one block each) and its end record.
void ScriptMemoryMap(ScriptedDeviceLink& link, const std::vector<uint32_t>& bases) {
    for (const uint32_t base : bases) {
        link.Reply(Region(base, 0x10000, (base & 1) ? u"" : u"\\app.exe"));
    }
    protocol::MemoryRecord end;
    end.ref().MakeEndOfList();
    link.Reply(end);
}

// The first `rows` rows of a list's whole output, as a list cut after them
// prints it: nothing without a row, no end after them.
std::string FirstRows(const std::string& whole, OutputFormat format, std::size_t rows) {
    if (rows == 0) {
        return "";
    }
    const std::string rowEnd = format == OutputFormat::Csv ? "\r\n" : "}";
    std::size_t at = format == OutputFormat::Csv ? whole.find(rowEnd) + rowEnd.size() : 0;
    for (std::size_t row = 0; row < rows; ++row) {
        at = whole.find(rowEnd, at) + rowEnd.size();
    }
    return whole.substr(0, at);
}

TEST(ListCommand, ProcessesAsCsvWithChosenColumnsAndOrder) {
    ScriptedDeviceLink link;
    ScriptProcesses(link);
    const Outcome run = RunWords(link, {"ps", "--columns", "PID,Process,Cmd line", "--sort", "PID",
                                        "--desc", "--format", "csv"});
    EXPECT_EQ(run.status, kExitOk) << run.err;
    // The comma and the quotes in the last cell force it into quotes, with its own quotes doubled,
    // while the empty command line stays an empty field.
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

    // The command first reads the process list to find 0x2A and only then asks for the threads,
    // which is why both lists are scripted in that order.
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

    // A second link starts with unread replies and a clean record of requests, independent of what
    // the first command consumed.
    ScriptedDeviceLink again;
    ScriptProcesses(again);
    const Outcome badColumn = RunWords(again, {"ps", "--columns", "PID,Nonsense"});
    EXPECT_EQ(badColumn.status, kExitUsage);
    EXPECT_NE(badColumn.err.find("no column \"Nonsense\""), std::string::npos);
}

TEST(ListCommand, ALostLinkIsAFailureNotAnEmptyList) {
    ScriptedDeviceLink link;
    // After this record the next read finds no bytes, so the link reports an aborted connection
    // and turns disconnected. The one process already received must not pass for a complete list.
    link.Reply(Process(0x2A, u"shell.exe", u"\\Windows\\shell.exe", u"")); // and no end record
    const Outcome run = RunWords(link, {"ps"});
    EXPECT_EQ(run.status, kExitFailed);
    EXPECT_NE(run.err.find("lost"), std::string::npos);
}

// The device link itself over a stream whose reply to the list request is
// cut after a number of bytes, as a connection that breaks mid-reply does: at
// the first byte, inside the first record, between records and inside the end
// record. Each is a failure. A buffered list prints no row; a streamed one
// (memory in CSV or JSON) the rows of the records that arrived whole, and no
// list end. The whole reply is the control.
TEST(ListCommand, AReplyCutAtAnyByteFailsAndPrintsOnlyWholeRows) {
    ScriptedDeviceLink processes; // only gathers the replies' bytes
    ScriptProcesses(processes);
    ScriptedDeviceLink memory;
    ScriptMemoryMap(memory, {0x10000, 0x10001, 0x20000});
    struct Case {
        std::vector<std::string> words;
        const ScriptedDeviceLink& reply; // of the list request, after the process list
        std::size_t record;
        std::optional<OutputFormat> streamed; // the format, when rows are printed as they come
    };
    const std::size_t memoryRecord = protocol::MemoryLayout::kSize;
    const Case cases[] = {
        {{"ps"}, processes, protocol::ProcessLayout::kSize, std::nullopt},
        {{"ps", "--watch", "1"}, processes, protocol::ProcessLayout::kSize, std::nullopt},
        {{"memory", "0x2A", "--format", "csv"}, memory, memoryRecord, OutputFormat::Csv},
        {{"memory", "0x2A", "--global", "--format", "json"},
         memory,
         memoryRecord,
         OutputFormat::Json},
        {{"memory", "0x2A", "--format", "csv", "--sort", "Base Address"},
         memory,
         memoryRecord,
         std::nullopt},
        {{"memory", "0x2A"}, memory, memoryRecord, std::nullopt}, // the table format
    };
    for (const Case& c : cases) {
        const bool watch = c.words.size() > 1 && c.words[1] == "--watch";
        const bool detail = c.words[0] != "ps"; // asks for the process list first
        const std::size_t whole = c.reply.replies.size();
        std::vector<unsigned char> bytes;
        if (detail) {
            bytes = processes.replies;
        }
        bytes.insert(bytes.end(), c.reply.replies.begin(), c.reply.replies.end());
        std::string control;
        for (const std::size_t cut : {whole, std::size_t{0}, std::size_t{1}, c.record / 2, c.record,
                                      c.record + 7, 2 * c.record, whole - 1}) {
            if (watch && cut == whole) {
                continue; // a watch over a whole reply ends only when the link does
            }
            std::string trace;
            for (const std::string& word : c.words) {
                trace += word + " ";
            }
            SCOPED_TRACE(trace + "cut at " + std::to_string(cut));
            link::testing::ConnectedFakeLink connected;
            ASSERT_TRUE(connected.connected());
            connected.Answer(bytes.data(), (detail ? processes.replies.size() : 0) + cut);
            const Outcome run = RunWords(connected.link, c.words);
            if (cut == whole) {
                EXPECT_EQ(run.status, kExitOk) << run.err;
                EXPECT_NE(run.out.find(detail ? "app.exe" : "pword.exe"), std::string::npos)
                    << run.out;
                control = run.out;
                continue;
            }
            EXPECT_EQ(run.status, kExitFailed);
            EXPECT_NE(run.err.find("the link to the device was lost"), std::string::npos)
                << run.err;
            const std::size_t wholeRecords = std::min(cut / c.record, whole / c.record - 1);
            EXPECT_EQ(run.out, c.streamed ? FirstRows(control, *c.streamed, wholeRecords) : "");
        }
    }
}

// A memory map streamed is the one listed whole: the region at address 0 has
// no row either way, and the rows are printed before the reply's end record
// is read. The buffered cases print nothing until they have it.
TEST(ListCommand, StreamedRowsArePrintedBeforeTheReplyEnds) {
    // Notes the output at the moment the end record is asked for.
    class EndWatchingLink : public ScriptedDeviceLink {
    public:
        platman::Status Read(void* buffer, uint32_t byteCount, uint32_t* bytesRead) override {
            if (readPosition == endAt && out != nullptr && !printedBeforeEnd) {
                printedBeforeEnd = out->str();
            }
            return ScriptedDeviceLink::Read(buffer, byteCount, bytesRead);
        }
        std::size_t endAt = 0;
        const std::ostringstream* out = nullptr;
        std::optional<std::string> printedBeforeEnd;
    };
    std::vector<uint32_t> bases = {0}; // free space at 0: stored, never listed
    for (uint32_t region = 1; region <= 2000; ++region) {
        bases.push_back(region << 16);
        bases.push_back(region << 16 | 1);
    }
    struct Case {
        std::vector<std::string> words;
        bool streams;
    };
    const Case cases[] = {
        {{"memory", "0x2A", "--format", "csv"}, true},
        {{"memory", "0x2A", "--format", "csv", "--sort", "Base Address"}, false},
        {{"memory", "0x2A", "--format", "json", "--columns", "Description,Base Address"}, true},
        {{"memory", "0x2A", "--format", "json", "--columns", "Description,Base Address", "--sort",
          "Base Address"},
         false},
        {{"memory", "0x2A", "--format", "csv", "--filter", "app.EXE"}, true},
        {{"memory", "0x2A", "--format", "csv", "--filter", "app.EXE", "--sort", "Base Address"},
         false},
        {{"memory", "0x2A"}, false},
    };
    std::string streamed;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words.back());
        EndWatchingLink link;
        ScriptProcesses(link);
        ScriptMemoryMap(link, bases);
        link.endAt = link.replies.size() - protocol::MemoryLayout::kSize;
        std::ostringstream out;
        link.out = &out;
        const Outcome run = RunWords(link, c.words, out);
        EXPECT_EQ(run.status, kExitOk) << run.err;
        EXPECT_EQ(run.out.find("0x00000000"), std::string::npos);
        ASSERT_TRUE(link.printedBeforeEnd.has_value());
        if (c.streams) {
            EXPECT_GT(link.printedBeforeEnd->size(), run.out.size() / 2);
            EXPECT_EQ(run.out.substr(0, link.printedBeforeEnd->size()), *link.printedBeforeEnd);
            streamed = run.out;
        } else {
            EXPECT_EQ(*link.printedBeforeEnd, "");
            if (c.words.size() > 2) {
                EXPECT_TRUE(run.out == streamed)
                    << "the buffered list differs from the streamed one";
            }
        }
    }
}

// Records that do not come in ascending address order cannot be streamed:
// the rows before the first such record are printed, then the failure; with
// --sort the list is read whole and sorted.
TEST(ListCommand, AMemoryMapOutOfAddressOrderIsReportedOrSorted) {
    struct Case {
        std::vector<std::string> words;
        int status;
        const char* out;
    };
    const Case cases[] = {
        {{"memory", "0x2A", "--format", "csv", "--columns", "Base Address"},
         kExitFailed,
         "Base Address\r\n0x00030000\r\n"},
        {{"memory", "0x2A", "--format", "csv", "--columns", "Base Address", "--sort",
          "Base Address"},
         kExitOk,
         "Base Address\r\n0x00010000\r\n0x00030000\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words.back());
        ScriptedDeviceLink link;
        ScriptProcesses(link);
        ScriptMemoryMap(link, {0x30000, 0x10000});
        const Outcome run = RunWords(link, c.words);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err.find("out of its order") != std::string::npos, c.status != kExitOk)
            << run.err;
    }
}

// The streamed list keeps no record: the kind's store stays empty, where a
// refresh of the same list holds every record.
TEST(ListCommand, AStreamedListKeepsNoRecord) {
    ScriptedDeviceLink link;
    ScriptMemoryMap(link, {0x10000, 0x10001, 0x20000, 0x20001});
    LinkEnvironment environment(link);
    environment.SelectProcess(0x2A);
    const auto streamedKind = MakeKind("memory", environment);
    ListPrinter streamed(*streamedKind, ListOptions{});
    ASSERT_TRUE(streamed.Streams(OutputFormat::Csv));
    std::ostringstream out;
    std::string error;
    EXPECT_EQ(streamed.PrintAsItArrives(out, OutputFormat::Csv, error), StreamedList::Whole)
        << error;
    const std::string text = out.str();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5) << text;
    EXPECT_TRUE(streamedKind->Store().Empty());

    link.readPosition = 0;
    const auto bufferedKind = MakeKind("memory", environment);
    ListPrinter buffered(*bufferedKind, ListOptions{});
    ASSERT_TRUE(buffered.Refresh(error)) << error;
    EXPECT_EQ(bufferedKind->Store().Count(), 4u);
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
