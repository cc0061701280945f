/*
 * Checks the request operations byte by byte against a scripted stream. Exchanges() supplies one
 * table of calls with their replies and expected bytes, and three tests run through it: once with
 * proper replies, once with random ones and once without a link. The other tests aim at single
 * rules, such as short transfers, oversized or zero counts, refused arguments and error reporting.
 * The fixture provides the link, the stream and the Reply helper, and a test calls SetUp() again
 * when it needs a new connection after one was closed. Two outcomes are kept apart throughout: an
 * operation that merely returns no result, and one that also closes the link.
 */
#include "kinglet/link/requests.h"
#include "link_fixture.h"
#include "wire_bytes.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <random>

namespace kinglet::link::testing {
namespace {

using protocol::FindRecord;
using RequestTest = ConnectedLinkTest;

// A debug-zone record as the device sends it.
protocol::DebugZoneRecord Zones(std::u16string_view module, uint32_t mask) {
    protocol::DebugZoneRecord zones;
    zones.ref().SetModuleName(module);
    zones.ref().SetZoneMask(mask);
    return zones;
}

// A file-search entry with its attributes and path.
FindRecord Found(uint32_t attributes, std::u16string_view path) {
    FindRecord found;
    found.ref().SetAttributes(attributes);
    found.ref().SetFullPath(path);
    return found;
}

// One request operation: the reply scripted for it, the bytes it must send
// and its result.
struct Exchange {
    const char* name;
    // Empty for operations that wait for no answer. Where bytes are given, the operation must read
    // them to the last one.
    Bytes reply;
    std::function<bool()> call;
    Bytes sent;
    // What the call returns on a working link with the scripted reply. It is false only for the
    // file search that finds nothing.
    bool result = true;
};

// Builds the table anew on each call, but the buffers are static: the lambdas run after this
// function has returned and use them without capturing them. Their contents therefore carry over
// from one exchange, round and test to the next.
std::vector<Exchange> Exchanges() {
    static std::array<std::byte, 888> systemInfo;
    static std::array<std::byte, 520> moduleName;
    static std::array<std::byte, 560> moduleInfo;
    static std::array<std::byte, 1092> zones;
    // Filled by ReadDeviceVariables and sent by WriteDeviceVariables. The read comes first in the
    // table and stores 320 zeros, which is what the write is then expected to send, so keep the
    // two in this order.
    static std::array<std::byte, 320> variables;
    // Room for ten frames of 28 bytes, matching the ten that the GetCallStack entry asks for.
    static std::array<std::byte, 28 * 10> frames;
    static std::array<std::byte, 16> memory;
    static uint32_t pages[10];
    // Goes in as the room in pages and comes back as the number of pages found, so the
    // GetPhysicalPages entry sets it to 10 again on every call.
    static uint32_t capacity;
    static std::vector<FindRecord> found;
    static std::vector<std::byte> exported;
    static NetworkInfo network;
    // The entry passes 8, which leaves out the terminating zero. This size travels in the header's
    // second field, while the length field stays 0.
    static const char registryText[] = "REGEDIT4";
    // The expected header for these five bytes holds 1 and a length of 0, so their number appears
    // nowhere in it and the bytes simply follow.
    static const uint8_t image[] = {1, 2, 3, 4, 5};
    // Longer than the 260 units of the module name field, to show that the name is cut there and
    // fills the field without a terminator. It is a local, so its lambda captures a copy.
    const std::u16string longName(300, u'a');

    // The header's last field counts the payload bytes. LoadModule has a fixed size: 4 for the
    // process value plus 260 units of 2 bytes make 524, and the 11 units of the name are padded
    // with 498 zeros. Other texts take only their own length: the search for *.txt in \Windows
    // needs (5 + 8) * 2 bytes plus three zero units, 32 in all. Small arguments are packed into
    // the second field: DeviceControl(4, 1) becomes 0x00040001, and mode 2 with the flag set
    // becomes 3.
    return {
        {"TerminateProcess",
         {},
         [] { return DevTerminateProcess(0x1234); },
         Wire().Header(0x00020003, 0x1234, 0)},
        {"CompactHeaps", {}, [] { return DevCompactHeaps(0); }, Wire().Header(0x00020004, 0, 0)},
        {"TerminateThread",
         {},
         [] { return DevTerminateThread(7); },
         Wire().Header(0x00030003, 7, 0)},
        {"SuspendThread", {}, [] { return DevSuspendThread(7); }, Wire().Header(0x00030004, 7, 0)},
        {"ResumeThread", {}, [] { return DevResumeThread(7); }, Wire().Header(0x00030005, 7, 0)},
        {"SetThreadPriority",
         {},
         [] { return DevSetThreadPriority(7, 251); },
         Wire().Header(0x00030006, 7, 4).U32(251)},
        {"LoadModule",
         {},
         [] { return DevLoadModule(9, u"coredll.dll"); },
         Wire().Header(0x00050003, 0, 524).U32(9).Units(u"coredll.dll").Zeros(2 * (260 - 11))},
        {"LoadModuleLongName",
         {},
         [longName] { return DevLoadModule(9, longName); },
         Wire().Header(0x00050003, 0, 524).U32(9).Units(longName.substr(0, 260))},
        {"UnloadModule",
         {},
         [] { return DevUnloadModule(9, 0x10000); },
         Wire().Header(0x00050004, 0, 8).U32(9).U32(0x10000)},
        {"BringWindowToTop",
         {},
         [] { return DevBringWindowToTop(0x55); },
         Wire().Header(0x00060002, 0x55, 0)},
        {"PostMessage",
         {},
         [] { return DevPostMessage(0x55, 0x10, 1, 2); },
         Wire().Header(0x00060004, 0x55, 12).U32(0x10).U32(1).U32(2)},
        {"FlushRegistry", {}, [] { return DevFlushRegistry(); }, Wire().Header(0x00010004, 0, 0)},
        {"SetDebugZones",
         {},
         [] { return DevSetDebugZones(0x5, 0x77, true); },
         Wire().Header(0x00010005, 1, 8).U32(0x77).U32(0x5)},
        {"DeviceControl",
         {},
         [] { return DevDeviceControl(4, 1); },
         Wire().Header(0x00010007, 0x00040001, 0)},
        {"SetPowerState",
         {},
         [] { return DevSetPowerState(0x0020FFFF, 0xABCD1000); },
         Wire().Header(0x00010013, 0x00201000, 0)},
        {"ActivateDriver",
         {},
         [] { return DevActivateDriver(u"Drivers\\X"); },
         Wire().Header(0x00010012, 1, 20).Units(u"Drivers\\X").U16(0)},
        {"DeactivateDriver",
         {},
         [] { return DevDeactivateDriver(0x99); },
         Wire().Header(0x00010012, 0, 4).U32(0x99)},
        {"StartInputSimulation",
         {},
         [] { return DevStartInputSimulation(); },
         Wire().Header(0x00010002, 0, 0)},
        {"SendKey",
         {},
         [] { return platman::Succeeded(DevSendKey(0x41, 0x1E, true)); },
         Wire().Append([] {
             // Input events go out as bare records, without the 12-byte header of the other
             // requests. The true passed to DevSendKey has to arrive as flags value 2.
             protocol::KeyboardInputRecord key;
             key.ref().SetType(1);
             key.ref().SetVirtualKey(0x41);
             key.ref().SetScanCode(0x1E);
             key.ref().SetFlags(2);
             return key;
         }())},
        {"SendMouse",
         {},
         [] { return platman::Succeeded(DevSendMouse(0x8001, -5, 7, 0xFF88)); },
         Wire().Append([] {
             protocol::MouseInputRecord mouse;
             mouse.ref().SetType(0);
             mouse.ref().SetDx(-5);
             mouse.ref().SetDy(7);
             // The call passes 0xFF88, which is -120 as a signed 16-bit number, and the record
             // must carry it sign-extended to 32 bits.
             mouse.ref().SetMouseData(0xFFFFFF88);
             mouse.ref().SetFlags(0x8001);
             return mouse;
         }())},
        {"ImportRegistry",
         {},
         [] { return DevImportRegistry(registryText, 8); },
         Wire().Header(0x0001000E, 8, 0).Raw(registryText, 8)},
        {"UpgradeImage",
         {},
         [] { return DevUpgradeImage(1, image, sizeof image); },
         Wire().Header(0x0001000D, 1, 0).Raw(image, sizeof image)},
        {"CreateProcess", Wire().U32(0),
         [] { return DevCreateProcess(u"\\x.exe", std::nullopt, 0x10); },
         Wire().Header(0x00020002, 0x10, 16).Units(u"\\x.exe").U16(0).U16(0)},
        {"CreateProcessWithArguments", Wire().U32(0),
         [] { return DevCreateProcess(u"\\x.exe", u"-a b", 0); },
         Wire().Header(0x00020002, 0, 24).Units(u"\\x.exe").U16(0).Units(u"-a b").U16(0)},
        {"FindFilesInFolder", Wire().Fill(40, 1).Fill(520, 'A').Zeros(560),
         [] { return DevFindFiles(u"*.txt", u"\\Windows", true, 2, found); },
         Wire()
             .Header(0x0001000B, 3, (5 + 8) * 2 + 6)
             .Units(u"*.txt")
             .U16(0)
             .Units(u"\\Windows")
             .U16(0)
             .U16(0)},
        {"FindFilesNoFolder", Wire().Zeros(560),
         [] { return DevFindFiles(u"COM*", std::nullopt, false, 8, found); },
         Wire().Header(0x0001000B, 8, 4 * 2 + 6).Units(u"COM*").U16(0).U16(0).U16(0), false},
        {"ExportRegistry", Wire().U32(2).U16(u'x').U32(0),
         [] { return DevExportRegistry(0x80000002, u"Drivers", exported); },
         Wire().Header(0x0001000F, 0x80000002, 16).Units(u"Drivers").U16(0)},
        {"GetSystemInfo", Wire().Zeros(888), [] { return DevGetSystemInfo(systemInfo); },
         Wire().Header(0x00010001, 0, 0)},
        {"GetModuleName", Wire().Zeros(520), [] { return DevGetModuleName(0x1000, moduleName); },
         Wire().Header(0x00010006, 0x1000, 0)},
        {"GetModuleInfo", Wire().Zeros(560), [] { return DevGetModuleInfo(0x2000, moduleInfo); },
         Wire().Header(0x00010009, 0x2000, 0)},
        {"ReadDeviceVariables", Wire().Zeros(320),
         [] { return DevDeviceVariables(true, variables); }, Wire().Header(0x00010011, 1, 0)},
        {"WriteDeviceVariables",
         {},
         [] { return DevDeviceVariables(false, variables); },
         Wire().Header(0x00010011, 0, 320).Zeros(320)},
        {"GetCallStack", Wire().U32(2).Zeros(56),
         [] { return DevGetCallStack(5, 10, frames) == 2; },
         Wire().Header(0x00030002, 5, 4).U32(10)},
        {"ReadMemory", Wire().U32(16).Zeros(16),
         [] { return DevReadMemory(3, 0x1000, memory.data(), 16, nullptr); },
         Wire().Header(0x00080004, 3, 8).U32(0x1000).U32(16)},
        {"GetPhysicalPages", Wire().U32(3).U32(1).U32(2).U32(3),
         [] { return capacity = 10, DevGetPhysicalPages(0x1000, 0x3000, pages, capacity); },
         Wire().Header(0x00080003, 0x1000, 4).U32(0x3000)},
        {"ReadPhysical", Wire().U32(64).Zeros(100),
         [] { return DevReadPhysical(0xA0000000, 100).has_value(); },
         Wire().Header(0x0001000C, 0xA0000000, 4).U32(100)},
        {"CaptureScreen", Wire().U32(10).Zeros(10), [] { return DevCaptureScreen().has_value(); },
         Wire().Header(0x0001000A, 0, 0)},
        {"GetNetworkInfo", Wire().U32(3).Zeros(3).U32(0), [] { return DevGetNetworkInfo(network); },
         Wire().Header(0x00010010, 0, 0)},
        {"QueryDebugZones", Wire().Append(Zones(u"c", 0)),
         [] { return DevQueryDebugZones(0x77, false, zones); },
         Wire().Header(0x00010005, 0, 8).U32(0x77).U32(0xFFFFFFFF)},
    };
}

// All exchanges share one connection, so an operation that reads too little or too much would also
// disturb its successors.
TEST_F(RequestTest, EveryOperationSendsItsExactBytesAndReadsItsWholeReply) {
    for (const Exchange& exchange : Exchanges()) {
        SCOPED_TRACE(exchange.name);
        // The script is replaced by hand and the read position rewound, which keeps the connection
        // that SetUp() would replace.
        stream->sent.clear();
        stream->replies = exchange.reply;
        stream->replyPosition = 0;
        EXPECT_EQ(exchange.call(), exchange.result);
        EXPECT_EQ(stream->sent, exchange.sent);
        // A reply byte left behind would be taken for the start of the next operation's reply.
        EXPECT_TRUE(AllRepliesRead());
        // An assertion and not an expectation: on a closed link the remaining exchanges would fail
        // for a reason that is not their own.
        ASSERT_TRUE(link.IsConnected());
    }
}

// Whatever a device answers, no operation reads past its buffers (the
// sanitizer build checks every access) and none reports success from an
// exchange that broke the link. The network and export operations report that
// the link was connected, and a file search that records arrived, so their
// results say nothing here.
TEST_F(RequestTest, ArbitraryRepliesNeverPassForSuccessOnABrokenLink) {
    // The fixed seed makes the generator give the same sequence on each run, so a failing round
    // can be repeated.
    std::mt19937 random(20261218);
    for (const Exchange& exchange : Exchanges()) {
        SCOPED_TRACE(exchange.name);
        const std::string name = exchange.name;
        // rfind with position 0 looks only at the start of the name, so this covers both file
        // search entries.
        const bool resultSaysLittle =
            name == "GetNetworkInfo" || name == "ExportRegistry" || name.rfind("FindFiles", 0) == 0;
        for (int round = 0; round < 50; ++round) {
            // The round before may have closed the link, so each one begins with a new connection.
            SetUp();
            // From 0 to 1199 bytes, so a reply may be missing, cut short or longer than the
            // operation needs.
            Bytes reply(random() % 1200);
            // About three bytes in four stay between 0 and 7, the others take any value. That
            // mixes plausible small fields with wild ones.
            for (std::byte& b : reply)
                b = std::byte(random() % 4 == 0 ? random() % 256 : random() % 8);
            // Most replies start with a count; small ones reach the reads behind it.
            if (reply.size() >= 4 && random() % 2 == 0) {
                // Values from 0 to 63 fall on both sides of the limits: ReadMemory asks for 16
                // bytes, so 16 leads on to the data while 17 must be refused. The copy uses the
                // host's byte order, which matches the wire only on a little-endian machine.
                const uint32_t count = random() % 64;
                std::memcpy(reply.data(), &count, sizeof count);
            }
            Reply(reply);
            const bool result = exchange.call();
            // The rule holds in one direction only. A call may fail and leave the link connected,
            // as it does for a count of zero.
            if (result && !resultSaysLittle) {
                EXPECT_TRUE(link.IsConnected()) << "round " << round;
            }
        }
    }
}

// Covers two states: a link that exists but is disconnected, and no link at all.
TEST_F(RequestTest, NothingIsSentWithoutAConnectedLink) {
    link.Disconnect(false);
    for (const Exchange& exchange : Exchanges()) {
        SCOPED_TRACE(exchange.name);
        EXPECT_FALSE(exchange.call());
    }
    // From here on the operations find no link object, and must return false instead of using the
    // null pointer.
    SetLinkAccessor(nullptr);
    EXPECT_FALSE(DevTerminateProcess(1));
    // Checked once at the end for both halves, so it also shows that Disconnect(false) itself sent
    // nothing.
    EXPECT_TRUE(stream->sent.empty());
}

// The upper 16 bits of a command are its group. 0x000A is the highest one accepted, so 0x000B0001
// fails while 0x000A0001 goes out.
TEST_F(RequestTest, GroupsAboveEndOfSessionAreRefusedWithoutTraffic) {
    EXPECT_FALSE(SendRequest(&link, 0x000B0001, 0, nullptr, 0));
    EXPECT_FALSE(SendRequest(&link, 0xFFFF0001, 0, nullptr, 0));
    EXPECT_TRUE(stream->sent.empty());
    // The refusal comes before any transfer, so unlike a failed exchange it does not cost the
    // connection.
    EXPECT_TRUE(link.IsConnected());
    EXPECT_TRUE(SendRequest(&link, 0x000A0001, 0, nullptr, 0));
    EXPECT_EQ(stream->sent, Bytes(Wire().Header(0x000A0001, 0, 0)));
    // A payload pointer with length 0 sends the header alone.
    stream->sent.clear();
    const uint32_t word = 5;
    EXPECT_TRUE(SendRequest(&link, 0x00010004, 0, &word, 0));
    // Three 32-bit fields make the 12 bytes of a header; the word behind the pointer must not
    // follow.
    EXPECT_EQ(stream->sent.size(), 12u);
}

// Replies cut short (or a stream that breaks) fail the exchange and leave the
// link closed.
TEST_F(RequestTest, ShortOrFailingRepliesCloseTheLink) {
    // The buffers are large enough for what is requested, which leaves the short reply as the only
    // cause of failure.
    std::array<std::byte, 888> systemInfo;
    std::array<std::byte, 560> moduleInfo;
    std::array<std::byte, 1092> zones;
    std::array<std::byte, 28 * 4> frames;
    std::array<std::byte, 16> memory;
    uint32_t pages[4];
    uint32_t capacity = 4;
    // Each reply ends inside a different part of an answer. System info lacks the last of its 888
    // bytes, the call stack announces two frames and brings one, and create process gets two of
    // the four bytes of its result. The physical read takes its first piece of 64 bytes whole,
    // then finds only 16 of the remaining 36.
    const struct {
        const char* name;
        Bytes reply;
        std::function<bool()> call;
    } cases[] = {
        {"system info", Wire().Zeros(887), [&] { return DevGetSystemInfo(systemInfo); }},
        {"module info", Wire().Zeros(10), [&] { return DevGetModuleInfo(1, moduleInfo); }},
        {"debug zones", Wire().Zeros(1000), [&] { return DevQueryDebugZones(1, true, zones); }},
        {"create process", Wire().U16(0), [&] { return DevCreateProcess(u"a", std::nullopt, 0); }},
        {"call stack frames", Wire().U32(2).Zeros(28),
         [&] { return DevGetCallStack(1, 4, frames) != 0; }},
        {"call stack count", Wire().U16(1), [&] { return DevGetCallStack(1, 4, frames) != 0; }},
        {"memory bytes", Wire().U32(16).Zeros(15),
         [&] { return DevReadMemory(1, 0, memory.data(), 16, nullptr); }},
        {"page list", Wire().U32(3).U32(1).U32(2),
         [&] { return DevGetPhysicalPages(0, 1, pages, capacity); }},
        {"capture", Wire().U32(10).Zeros(5), [&] { return DevCaptureScreen().has_value(); }},
        {"physical piece", Wire().U32(64).Zeros(80),
         [&] { return DevReadPhysical(0, 100).has_value(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp(); // a fresh connection for each case
        Reply(c.reply);
        EXPECT_FALSE(c.call());
        EXPECT_FALSE(link.IsConnected());
        // The link must also close the stream beneath it, not just change its own state.
        EXPECT_TRUE(stream->closed);
    }
}

TEST_F(RequestTest, ShortTransfersThatReportSuccessAlsoCloseTheLink) {
    std::array<std::byte, 520> name;
    // The script holds the full 520 bytes, so the data is there. What must be noticed is the
    // transferred count, since the status alone reports success.
    stream->shortReceives = true;
    Reply(Wire().Zeros(520));
    EXPECT_FALSE(DevGetModuleName(1, name));
    EXPECT_FALSE(link.IsConnected());

    // The failure above closed the link, so each of the following cases needs a new one.
    SetUp();
    stream->shortSends = true;
    EXPECT_FALSE(DevTerminateProcess(1));
    EXPECT_FALSE(link.IsConnected());

    SetUp();
    stream->sendsBeforeFailure = 1; // the header goes, the payload does not
    // Needs a payload, here the 4-byte priority, because header and payload are sent separately.
    // With half a request sent, the link cannot go on to another one.
    EXPECT_FALSE(DevSetThreadPriority(1, 2));
    EXPECT_FALSE(link.IsConnected());
}

// Counts beyond what the request allows fail the exchange and close the link
// before anything is allocated or copied for them.
TEST_F(RequestTest, OversizedCountsFromTheDeviceCloseTheLink) {
    std::array<std::byte, 28 * 4> frames;
    // Holds eight frames, so the five announced would fit and only the four asked for can be the
    // limit that refuses them. The case with the smaller array is the reverse: 50 are asked for,
    // but there is room for four.
    std::array<std::byte, 28 * 8> roomyFrames;
    std::array<std::byte, 16> memory;
    // Twice the limit of 100, so that 101 pages are refused by that limit and not for lack of
    // room.
    uint32_t pages[200];
    uint32_t capacity = 200;
    NetworkInfo network;
    std::vector<std::byte> exported;
    const struct {
        const char* name;
        Bytes reply;
        std::function<bool()> call;
    } cases[] = {
        {"more frames than asked", Wire().U32(5).Zeros(5 * 28),
         [&] { return DevGetCallStack(1, 4, roomyFrames) != 0; }},
        {"frames beyond the buffer", Wire().U32(5).Zeros(5 * 28),
         [&] { return DevGetCallStack(1, 50, frames) != 0; }},
        {"more memory than asked", Wire().U32(17).Zeros(17),
         [&] { return DevReadMemory(1, 0, memory.data(), 16, nullptr); }},
        {"more than 100 pages", Wire().U32(101).Zeros(404),
         [&] { return DevGetPhysicalPages(0, 1, pages, capacity); }},
        {"huge capture", Wire().U32(0xFFFFFFFF), [&] { return DevCaptureScreen().has_value(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        Reply(c.reply);
        EXPECT_FALSE(c.call());
        EXPECT_FALSE(link.IsConnected());
    }
    // Network and export replies keep their "connected" result but store
    // nothing of the oversized block.
    SetUp();
    // Stands where the size of the adapter block is read. No data follows, and the size alone must
    // be enough to give up.
    Reply(Wire().U32(0x80000000));
    EXPECT_TRUE(DevGetNetworkInfo(network));
    EXPECT_TRUE(network.adapters.empty());
    EXPECT_FALSE(link.IsConnected());

    SetUp();
    // A good chunk of 4 bytes comes first, then a chunk with an impossible size. The first one
    // stays in the result, and none of the 64 bytes after the bad size may be added.
    Reply(Wire().U32(4).Fill(4, 1).U32(0x7FFFFFFF).Fill(64, 2));
    EXPECT_TRUE(DevExportRegistry(0x80000002, u"", exported));
    EXPECT_EQ(exported, Bytes(4, std::byte{1}));
    EXPECT_FALSE(link.IsConnected());
}

TEST_F(RequestTest, RepliesLandInTheCallersBuffers) {
    // Cleared so that the check on the second frame below can show that nothing was written past
    // the one received.
    std::array<std::byte, 28 * 4> frames{};
    protocol::CallFrameRecord frame;
    // The sevens mark the whole record before the return address is set, so reading 0x07070707
    // from another field proves that the entire record was copied.
    std::fill(frame.bytes().begin(), frame.bytes().end(), std::byte{7});
    frame.ref().SetReturnAddress(0x8001234);
    Reply(Wire().U32(1).Append(frame));
    ASSERT_EQ(DevGetCallStack(1, 4, frames), 1u);
    const protocol::CallFrameView first(frames.data());
    EXPECT_EQ(first.ReturnAddress(), 0x8001234u);
    EXPECT_EQ(first.Param3(), 0x07070707u);
    EXPECT_EQ(
        protocol::CallFrameView(frames.data() + protocol::CallFrameLayout::kSize).ReturnAddress(),
        0u);

    uint8_t memory[8] = {};
    // Starts at a value that the reply cannot produce, so a 3 afterwards must have been written by
    // the call.
    uint32_t bytesRead = 99;
    // Three bytes for a request of eight: fewer than asked is a success, and the rest of the
    // buffer stays as it was.
    Reply(Wire().U32(3).Fill(3, 0xAB));
    ASSERT_TRUE(DevReadMemory(1, 0x1000, memory, 8, &bytesRead));
    EXPECT_EQ(bytesRead, 3u);
    EXPECT_EQ(memory[2], 0xAB);
    EXPECT_EQ(memory[3], 0);

    // Export chunks larger than the first work buffer are appended whole.
    std::vector<std::byte> exported;
    // Each chunk is preceded by its size and a size of 0 ends the list, giving 4096 + 5000 + 2
    // bytes. The checks look at the last byte of each chunk.
    Reply(Wire().U32(4096).Fill(4096, 1).U32(5000).Fill(5000, 2).U32(2).Fill(2, 3).U32(0));
    ASSERT_TRUE(DevExportRegistry(0x80000000, u"", exported));
    ASSERT_EQ(exported.size(), 4096u + 5000 + 2);
    EXPECT_EQ(exported[4095], std::byte{1});
    EXPECT_EQ(exported[4096 + 4999], std::byte{2});
    EXPECT_EQ(exported.back(), std::byte{3});

    NetworkInfo network;
    // The adapter block is empty, yet the parameter block behind it must still be read.
    Reply(Wire().U32(0).U32(2).Fill(2, 9));
    ASSERT_TRUE(DevGetNetworkInfo(network));
    EXPECT_TRUE(network.adapters.empty());
    EXPECT_EQ(network.parameters, Bytes(2, std::byte{9}));

    // The one count gives the size of a piece, here 40, and no further counts follow. A request
    // for 100 bytes is thus read as 40, 40 and 20, so index 40 is the first byte of the second
    // piece.
    Reply(Wire().U32(40).Fill(40, 1).Fill(40, 2).Fill(20, 3));
    const auto physical = DevReadPhysical(0, 100);
    ASSERT_TRUE(physical);
    EXPECT_EQ(physical->size(), 100u);
    EXPECT_EQ((*physical)[40], std::byte{2});
    EXPECT_EQ((*physical)[99], std::byte{3});

    // Begins with an old entry, to show that a search replaces the contents and does not append to
    // them.
    std::vector<FindRecord> found{FindRecord{}};
    // The blank record ends the list and is not stored, so two entries remain.
    Reply(Wire().Append(Found(0x10, u"\\a")).Append(Found(0, u"\\b")).Append(FindRecord{}));
    ASSERT_TRUE(DevFindFiles(u"*", u"\\", false, 2, found));
    ASSERT_EQ(found.size(), 2u); // the stale entry was dropped
    EXPECT_TRUE(found[1].view().FullPath() == u"\\b");
    EXPECT_TRUE(link.IsConnected());
    EXPECT_TRUE(AllRepliesRead());
}

TEST_F(RequestTest, ZeroCountsAndFailedDeviceAnswersGiveNoResult) {
    std::array<std::byte, 28> frames;
    uint8_t memory[4];
    uint32_t pages[4];
    uint32_t capacity = 4;
    // One zero for each of the five calls below. A count of zero is a complete answer: the
    // operation has nothing to return, but the exchange went well and the link stays open.
    Reply(Wire().U32(0).U32(0).U32(0).U32(0).U32(0));
    EXPECT_EQ(DevGetCallStack(1, 1, frames), 0u);
    EXPECT_FALSE(DevReadMemory(1, 0, memory, 4, nullptr));
    EXPECT_FALSE(DevGetPhysicalPages(0, 1, pages, capacity));
    EXPECT_FALSE(DevCaptureScreen());
    EXPECT_FALSE(DevReadPhysical(0, 10));
    EXPECT_TRUE(link.IsConnected());
    EXPECT_TRUE(AllRepliesRead());
}

TEST_F(RequestTest, PhysicalPagesBeyondTheCapacityKeepTheFirstEntries) {
    uint32_t pages[3] = {};
    uint32_t capacity = 3;
    // Cleared first, so the code checked below must come from the call itself.
    SetLastError(0);
    // Five pages are announced and three fit. The two that do not fit must still be read from the
    // stream, or the next operation would take them for its reply.
    Reply(Wire().U32(5).U32(0x1000).U32(0x2000).U32(0x3000).U32(0x4000).U32(0x5000));
    EXPECT_FALSE(DevGetPhysicalPages(0x10000, 0x5000, pages, capacity));
    EXPECT_EQ(GetLastError(), 8u);
    // On this failure the capacity keeps its value; only the success below turns it into the
    // number found.
    EXPECT_EQ(capacity, 3u);
    EXPECT_EQ(pages[0], 0x1000u);
    EXPECT_EQ(pages[2], 0x3000u);
    EXPECT_TRUE(AllRepliesRead());
    EXPECT_TRUE(link.IsConnected());

    uint32_t room[4] = {};
    capacity = 4;
    Reply(Wire().U32(2).U32(0xA000).U32(0xB000));
    EXPECT_TRUE(DevGetPhysicalPages(0x10000, 0x3000, room, capacity));
    // Two pages came for a room of four, so the variable now holds the count.
    EXPECT_EQ(capacity, 2u);
    EXPECT_EQ(room[1], 0xB000u);
}

TEST_F(RequestTest, AFailedZoneQueryBecomesTheLastError) {
    std::array<std::byte, 1092> zones;
    SetLastError(0);
    // An empty module name marks a failure, and the mask field then carries the error code, here
    // 87.
    Reply(Wire().Append(Zones(u"", 87)));
    EXPECT_FALSE(DevQueryDebugZones(0x10000, false, zones));
    EXPECT_EQ(GetLastError(), 87u);
    // The code must not stay behind in the caller's buffer, where it would pass for a zone mask.
    EXPECT_EQ(protocol::DebugZoneView(zones.data()).ZoneMask(), 0u);

    // With a module name present, the same field is a real mask and is left alone.
    Reply(Wire().Append(Zones(u"coredll", 3)));
    EXPECT_TRUE(DevQueryDebugZones(0x10000, false, zones));
    EXPECT_EQ(protocol::DebugZoneView(zones.data()).ZoneMask(), 3u);
}

TEST_F(RequestTest, RefusedArgumentsSendNothing) {
    std::vector<FindRecord> found{FindRecord{}};
    // Other tests use modes 2 and 8. Odd values would clash with bit 0 of the request, which
    // carries the flag: mode 2 with the flag set already goes out as 3.
    for (uint32_t mode : {0u, 1u, 3u, 6u, 16u})
        EXPECT_FALSE(DevFindFiles(u"*", u"\\", true, mode, found)) << mode;
    // The old entry is gone although the search was refused, so a caller cannot mistake it for a
    // result.
    EXPECT_TRUE(found.empty());
    // The query exchange sends this value in the mask field of the same command, so it cannot also
    // serve as a mask to set.
    EXPECT_FALSE(DevSetDebugZones(0xFFFFFFFF, 1, true));
    EXPECT_TRUE(stream->sent.empty());
    EXPECT_TRUE(link.IsConnected());
}

TEST_F(RequestTest, ADeviceErrorFromCreateProcessIsShownAsItsText) {
    // One result for each call below. The calls return true even for the failures, because the
    // exchange itself worked; the device's error only reaches the user as a message.
    Reply(Wire().U32(2).U32(0xDEAD).U32(0));
    EXPECT_TRUE(DevCreateProcess(u"\\missing.exe", std::nullopt, 0));
    EXPECT_TRUE(DevCreateProcess(u"\\odd.exe", std::nullopt, 0));
    EXPECT_TRUE(DevCreateProcess(u"\\fine.exe", std::nullopt, 0));
    // Three calls give two messages, since a result of 0 shows nothing. Code 2 has a system text,
    // while 0xDEAD falls back to its decimal value, 57005.
    const std::vector<ShownMessage> expected = {
        {kApplicationName, "The system cannot find the file specified.", MessageIcon::Information},
        {kApplicationName, "Error 57005", MessageIcon::Information},
    };
    EXPECT_EQ(messages.shown, expected);
}

TEST_F(RequestTest, ImportingAFileSendsItsBytes) {
    // The stream that writes the file is a temporary, so the file is flushed and closed before the
    // import opens it. Binary mode keeps the line end at two bytes on each platform, for 10 in
    // total.
    const auto path = std::filesystem::temp_directory_path() / "kinglet-import-test.reg";
    { std::ofstream(path, std::ios::binary) << "REGEDIT4\r\n"; }
    EXPECT_TRUE(DevImportRegistryFile(path));
    std::filesystem::remove(path);
    EXPECT_EQ(stream->sent, Bytes(Wire().Header(0x0001000E, 10, 0).Raw("REGEDIT4\r\n", 10)));
    EXPECT_FALSE(DevImportRegistryFile(path)); // gone now
    // Still the 12 header bytes and 10 file bytes of the first import: the file has to be opened
    // before anything is sent.
    EXPECT_EQ(stream->sent.size(), 22u);
}

} // namespace
} // namespace kinglet::link::testing
