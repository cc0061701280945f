#include "payload.h"
#include "payload_buffer.h"

#include <cstring>
#include <gtest/gtest.h>

namespace kinglet::agent {
namespace {

// A payload of only 'A's has no NUL unit of its own: a string read from its
// first or last whole unit must still end inside the buffer, on the zeros
// behind the payload, and so must a second string read right behind it.
TEST(PayloadBuffer, UnterminatedStringsEndInsideTheBufferForEveryLength) {
    PayloadBuffer buffer;
    for (uint32_t length : {1u, 2u, 255u, 256u, 257u, 524u, 525u, 526u, 527u, 528u, 529u, 530u,
                            1023u, 1024u, 65537u}) {
        SCOPED_TRACE(length);
        ASSERT_TRUE(buffer.Prepare(length));
        ASSERT_GE(buffer.Size(), length);
        ASSERT_GE(buffer.Size(), kPayloadFloor);
        for (std::size_t i = 0; i < buffer.Size(); ++i)
            ASSERT_EQ(buffer.Data()[i], 0) << "stale byte at " << i;
        std::memset(buffer.Data(), 'A', length);
        for (std::size_t start : {std::size_t{0}, (length - 1) & ~std::size_t{1}}) {
            const uint8_t* next = nullptr;
            const std::u16string text = PayloadString(buffer.Data() + start, &next);
            EXPECT_LE(static_cast<std::size_t>(next - buffer.Data()), buffer.Size());
            EXPECT_EQ(text.size(), (length - start + 1) / 2);
            // A second string right behind it, as the pattern's folder is read.
            const uint8_t* after = nullptr;
            EXPECT_TRUE(PayloadString(next, &after).empty());
            EXPECT_LE(static_cast<std::size_t>(after - buffer.Data()), buffer.Size());
        }
    }
}

} // namespace
} // namespace kinglet::agent
