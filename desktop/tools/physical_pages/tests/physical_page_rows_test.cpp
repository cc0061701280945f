// Physical page rows over a scripted link.
#include "kinglet/protocol/protocol.h"
#include "kinglet/tools/physical_page_rows.h"
#include "scripted_link_test.h"

#include <gtest/gtest.h>

namespace kinglet::tools {
namespace {

class PhysicalPages : public cli::testing::ScriptedLinkTest {
protected:
    // Scripts a page table reply in the order the link reads it: the count first, then one 32-bit
    // value for each page.
    void ReplyPages(std::initializer_list<uint32_t> pages) {
        device.ReplyU32(static_cast<uint32_t>(pages.size()));
        for (const uint32_t page : pages) {
            device.ReplyU32(page);
        }
    }
};

TEST_F(PhysicalPages, ARegionOfThreePagesListsThreeRows) {
    ReplyPages({0xA0123000, 0xA0456000, 0xA0789000});
    EXPECT_EQ(ReadPhysicalPageRows(0x2A0000, 0x3000),
              (NameValueRows{{"0x002A0000", "0xA0123000"},
                             {"0x002A1000", "0xA0456000"},
                             {"0x002A2000", "0xA0789000"}}));
    // Numbers are little-endian: bytes 4 to 7 hold the start 0x002A0000 and the last four hold the
    // size 0x3000. The buffer's capacity of 100 is not part of the request.
    const std::vector<unsigned char> request = {3, 0, 8, 0, 0, 0,    0x2A, 0,
                                                4, 0, 0, 0, 0, 0x30, 0,    0};
    EXPECT_EQ(device.written, request);
}

TEST_F(PhysicalPages, RowsFollowTheDevicesCountWithinTheBuffer) {
    EXPECT_EQ(PageTableCapacity(0x3000), 100u);
    EXPECT_EQ(PageTableCapacity(0x1800), 100u);
    EXPECT_EQ(PageTableCapacity(0x200000), 512u);
    EXPECT_EQ(PageTableCapacity(0x200FFF), 512u); // whole pages only
    ReplyPages({1, 2});                           // 0x1800 bytes: the device answers for two pages
    EXPECT_EQ(ReadPhysicalPageRows(0x10000, 0x1800).size(), 2u);
}

TEST_F(PhysicalPages, AnOverCapacityReplyOrNoPagesListNothing) {
    // A region of 0x3000 bytes has a capacity of 100 entries, so 101 is the smallest count that
    // does not fit.
    device.ReplyU32(101);
    for (uint32_t i = 0; i < 101; ++i) {
        device.ReplyU32(0x1000 * i);
    }
    // More than a page list holds: the link refuses the count, nothing is listed.
    EXPECT_TRUE(ReadPhysicalPageRows(0x10000, 0x3000).empty());

    // The refused reply can leave entries unread. Clearing the script and its read position makes
    // the next request start at the new reply instead of at those leftovers.
    device.replies.clear();
    device.readPosition = 0;
    // A reply with a count of zero is complete, yet it also gives an empty list.
    ReplyPages({});
    EXPECT_TRUE(ReadPhysicalPageRows(0x10000, 0x3000).empty());
}

} // namespace
} // namespace kinglet::tools
