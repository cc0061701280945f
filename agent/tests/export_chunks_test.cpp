/*
 * Checks the framing of exported text: each chunk is a 4-byte count followed by that many bytes,
 * and a zero count closes the stream. Text goes through ExportChunks into a MemoryStream, and
 * ChunkCounts walks the written bytes to recover the counts.
 */
#include "export_chunks.h"
#include "memory_stream.h"

#include <cstring>
#include <gtest/gtest.h>

namespace kinglet::agent {
namespace {

using testing::MemoryStream;

// The chunks as (count, bytes) pairs read back from the written stream.
std::vector<uint32_t> ChunkCounts(const std::vector<uint8_t>& written) {
    std::vector<uint32_t> counts;
    std::size_t at = 0;
    while (at + 4 <= written.size()) {
        uint32_t count;
        std::memcpy(&count, written.data() + at, 4);
        counts.push_back(count);
        // A count larger than the bytes left moves the position past the end, which stops the loop
        // and fails the check below, so a cut-off chunk is noticed too. For 4096, 1904 and 0 the
        // position goes 4100, 6008, 6012.
        at += 4 + count;
        if (count == 0) {
            break;
        }
    }
    EXPECT_EQ(at, written.size()) << "bytes after the closing count";
    return counts;
}

TEST(ExportChunksTest, PiecesFillWholeChunksAndTheRestGoesLast) {
    MemoryStream stream;
    ExportChunks chunks(stream);
    // 3,000 units = 6,000 bytes: one full chunk of 4,096, then 1,904.
    std::u16string piece(1000, u'a');
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(chunks.Append(piece));
    }
    ASSERT_TRUE(chunks.Finish());
    EXPECT_EQ(ChunkCounts(stream.written()), (std::vector<uint32_t>{4096, 1904, 0}));
    // The text arrives unchanged across the chunk boundary.
    std::vector<uint8_t> text;
    // The first chunk's text starts behind its count at 4. The second starts at 4 + 4096 + 4 =
    // 4104, behind both counts.
    text.insert(text.end(), stream.written().begin() + 4, stream.written().begin() + 4 + 4096);
    text.insert(text.end(), stream.written().begin() + 4104,
                stream.written().begin() + 4104 + 1904);
    // Each u'a' is expected as two bytes, low byte first.
    std::vector<uint8_t> expected;
    for (int i = 0; i < 3000; ++i) {
        expected.push_back('a');
        expected.push_back(0);
    }
    EXPECT_EQ(text, expected);
}

// 2,048 units are exactly 4,096 bytes, so nothing is left over for Finish to send but the closing
// count.
TEST(ExportChunksTest, ExactMultipleEndsWithTheZeroCountOnly) {
    MemoryStream stream;
    ExportChunks chunks(stream);
    chunks.Append(std::u16string(2048, u'x'));
    chunks.Finish();
    EXPECT_EQ(ChunkCounts(stream.written()), (std::vector<uint32_t>{4096, 0}));
}

// 5,000 units are 10,000 bytes, more than one chunk, so Append has to write before Finish is
// called. The single recorded size of 4 is the first count; Finish must report the failure as
// well.
TEST(ExportChunksTest, NothingIsSentAfterAFailedWrite) {
    MemoryStream stream;
    stream.FailWritesAfter(1); // the first chunk's count goes, its bytes fail
    ExportChunks chunks(stream);
    EXPECT_FALSE(chunks.Append(std::u16string(5000, u'x')));
    EXPECT_FALSE(chunks.Finish());
    EXPECT_EQ(stream.writeSizes(), (std::vector<uint32_t>{4}));
}

} // namespace
} // namespace kinglet::agent
