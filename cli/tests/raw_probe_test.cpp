/*
 * Checks raw device requests from their text form to the printed result. ParseRawRequest combines
 * a request text with a reply shape, RunRawRequests writes the requests in turn and reads each
 * reply as its shape says, and RenderRawResults turns the outcome into JSON. The shape alone
 * decides how many bytes are taken from the link, so the scripted replies must be queued in
 * request order and with exact sizes. A failed request keeps the bytes it received and ends the
 * run.
 */
#include "number_argument.h"
#include "raw_probe.h"
#include "scripted_device_link.h"

#include <gtest/gtest.h>

namespace kinglet::cli {
namespace {

using testing::ScriptedDeviceLink;

// Falls back to an empty request after a failed parse, so the test reports the error and goes on
// without touching an empty optional.
RawRequest Parse(const std::string& request, const std::string& reply) {
    std::string error;
    auto parsed = ParseRawRequest(request, reply, error);
    EXPECT_TRUE(parsed.has_value()) << error;
    return parsed.value_or(RawRequest{});
}

TEST(RawProbe, ListRepliesRunToTheListsOwnMarkerAndAFailedReplyStopsTheRest) {
    ScriptedDeviceLink link;
    protocol::HeapBlockRecord block;
    // The first field of a heap block is its entry size; a nonzero value here tells the reader
    // that this is not the marker.
    block.ref().SetEntrySize(36);
    block.ref().SetBlockSize(0x40);
    link.Reply(block);
    protocol::HeapBlockRecord end;
    end.ref().SetBlockSize(0xEEEE); // stale bytes behind the marker
    link.Reply(end);
    // A memory map whose first record starts with 0 is not at its end yet,
    // and here the device goes away before sending its marker.
    protocol::MemoryRecord region;
    // An all-zero record that must still be read past. The link then has nothing left, so the
    // request fails holding just these 552 bytes.
    link.Reply(region);

    const auto results = RunRawRequests(link, {Parse("CMD_LIST_HEAP_BLOCKS 0x2A", "list:36"),
                                               Parse("0x00080001 0x2A", "list:552"),
                                               Parse("CMD_GET_SYSTEM_INFO 0", "fixed:888")});

    ASSERT_EQ(results.size(), 2u);
    EXPECT_TRUE(results[0].ok);
    // Two records of 36 bytes: the end marker is part of the returned reply.
    EXPECT_EQ(results[0].reply.size(), 72u);
    EXPECT_FALSE(results[1].ok);
    EXPECT_EQ(results[1].reply.size(), 552u);
    const auto headers = link.Headers();
    ASSERT_EQ(headers.size(), 2u); // the third request was never sent
    // The named command resolves to 0x00070001, and the parameter 0x2A is 42.
    EXPECT_EQ(headers[0], (protocol::RequestHeader{0x00070001, 42, 0}));
    EXPECT_EQ(headers[1], (protocol::RequestHeader{0x00080001, 42, 0}));

    const std::string json = RenderRawResults(results, OutputFormat::Json);
    // 458753 is 0x00070001 in decimal. The 55 characters stop inside the key "reply", before its
    // closing quote.
    EXPECT_EQ(json.substr(0, 55),
              "[\n  {\"command\": 458753, \"param\": 42, \"ok\": true, \"reply");
    // The reply bytes in hex, in the order received: 24000000 is the entry size 36, and 40000000
    // at offset 12 is the block size 0x40.
    EXPECT_NE(json.find("\"reply\": \"24000000000000000000000040000000"), std::string::npos);
    EXPECT_NE(json.find("{\"command\": 524289, \"param\": 42, \"ok\": false"), std::string::npos);
}

TEST(RawProbe, CountedPayloadsAreCountedAndRawOnesFollowTheHeader) {
    ScriptedDeviceLink link;
    // A counted reply is a 32-bit length followed by that many bytes. The count stays in the
    // result, making 4 + 3 = 7 bytes.
    link.ReplyU32(3);
    const unsigned char memory[] = {1, 2, 3};
    link.Reply(memory, 3);

    // Payload digits are sent byte for byte as typed, so numbers must be given in little-endian
    // order: 00100000 is 0x1000.
    const auto results =
        RunRawRequests(link, {Parse("CMD_READ_MEMORY 7 00100000 03000000", "counted"),
                              Parse("CMD_IMPORT_REGISTRY 4 41424344", "none")});

    ASSERT_EQ(results.size(), 2u);
    EXPECT_TRUE(results[0].ok && results[1].ok);
    EXPECT_EQ(results[0].reply, (std::vector<unsigned char>{3, 0, 0, 0, 1, 2, 3}));
    // The import request announces length 0 although four bytes follow, whereas the memory read
    // counts its payload in the header.
    const std::vector<unsigned char> expected = {
        0x04, 0x00, 0x08, 0x00, 7,    0,    0,    0,    8, 0, 0, 0, // header, length 8
        0x00, 0x10, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00,             // payload
        0x0E, 0x00, 0x01, 0x00, 4,    0,    0,    0,    0, 0, 0, 0, // header, length 0
        'A',  'B',  'C',  'D',                                      // raw data after it
    };
    EXPECT_EQ(link.written, expected);
}

TEST(RawProbe, PhysicalRepliesArriveInChunksOfTheAnnouncedSize) {
    ScriptedDeviceLink link;
    // The first word is the chunk size, not the total. The total of 10 comes from the request's
    // payload, so the data arrives as 4, 4 and 2 bytes.
    link.ReplyU32(4);
    const unsigned char bytes[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    link.Reply(bytes, 10);
    const auto results =
        RunRawRequests(link, {Parse("CMD_READ_PHYSICAL 0x40000 0A000000", "physical")});
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].ok);
    EXPECT_EQ(results[0].reply.size(), 14u);
    // Everything queued was consumed, so the last chunk was read as 2 bytes and not as a full 4.
    EXPECT_EQ(link.readPosition, link.replies.size());
}

TEST(RawProbe, OversizedCountsFailWithoutReadingOn) {
    ScriptedDeviceLink link;
    // Announces 4294967295 bytes with none behind it; the request must come back as a failed
    // result.
    link.ReplyU32(0xFFFFFFFF);
    const auto results = RunRawRequests(link, {Parse("CMD_CAPTURE_SCREEN 0", "counted")});
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].ok);
}

TEST(RawProbe, MalformedRequestsAreRejectedWithAReason) {
    // Each reason is a fragment looked for in the error text. The payloads fail for an odd number
    // of digits and for non-hex letters; the shapes fail for a missing size, a zero size, a size
    // where none belongs, and an unknown word.
    const struct {
        const char* request;
        const char* reply;
        const char* reason;
    } cases[] = {
        {"CMD_NO_SUCH 0", "none", "unknown command"},
        {"0x00020001 zero", "none", "bad parameter"},
        {"0x00020001 0 ABC", "none", "bad payload"},
        {"0x00020001 0 XY", "none", "bad payload"},
        {"0x00020001 0", "list", "bad reply shape"},
        {"0x00020001 0", "fixed:0", "bad reply shape"},
        {"0x00020001 0", "none:4", "bad reply shape"},
        {"0x00020001 0", "sometimes", "bad reply shape"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(ParseRawRequest(c.request, c.reply, error).has_value()) << c.request;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    // Hex and decimal are both accepted up to the largest 32-bit value; one more is refused
    // instead of wrapping to 0.
    EXPECT_EQ(ParseNumber("0x000A0001"), 0x000A0001u);
    EXPECT_EQ(ParseNumber("4294967295"), 0xFFFFFFFFu);
    EXPECT_FALSE(ParseNumber("4294967296").has_value());
}

TEST(RawProbe, GroupsAboveTenAreRefusedWithoutWriting) {
    ScriptedDeviceLink link;
    // The upper half of the command is 0x000B, or 11. Parsing accepts it; the refusal comes when
    // the request is run, as a failed result.
    const auto results = RunRawRequests(link, {Parse("0x000B0001 0", "none")});
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].ok);
    EXPECT_TRUE(link.written.empty());
}

} // namespace
} // namespace kinglet::cli
