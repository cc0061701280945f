// Only the marker word of an end-of-list record is defined; whatever the other
// bytes hold, the marker alone decides.
#include "kinglet/protocol/command_catalogue.h"

#include <gtest/gtest.h>
#include <vector>

namespace kinglet::protocol {
namespace {

// A record of `size` bytes filled with 0xAB, with `marker` at `offset`.
std::vector<std::byte> Filled(uint32_t size, uint32_t offset, uint32_t marker) {
    std::vector<std::byte> bytes(size, std::byte{0xAB});
    StoreLE(bytes.data() + offset, marker);
    return bytes;
}

TEST(EndOfList, EveryListRecognisesItsMarkerWhateverTheOtherBytes) {
    for (const CommandInfo& info : kCommandCatalogue) {
        if (info.reply != ReplyShape::RecordList) {
            continue;
        }
        const auto marker = Filled(info.replySize, info.end.offset, info.end.value);
        EXPECT_TRUE(info.end.Matches(marker.data())) << info.name;
        const auto entry = Filled(info.replySize, info.end.offset, info.end.value + 1);
        EXPECT_FALSE(info.end.Matches(entry.data())) << info.name;
    }
}

TEST(EndOfList, ViewsOfEachRecordAgree) {
    EXPECT_TRUE(ProcessView(Filled(1156, 0, 0).data()).IsEndOfList());
    EXPECT_TRUE(ModuleUserView(Filled(564, 0, 0).data()).IsEndOfList());
    EXPECT_TRUE(ThreadArmView(Filled(688, 0, 0).data()).IsEndOfList());
    EXPECT_TRUE(ThreadX86View(Filled(824, 0, 0).data()).IsEndOfList());
    EXPECT_TRUE(ModuleView(Filled(1636, 0, 0).data()).IsEndOfList());
    EXPECT_TRUE(HandleView(Filled(1168, 0, 0).data()).IsEndOfList());
    EXPECT_TRUE(WindowView(Filled(1152, 0, 0).data()).IsEndOfList());
    EXPECT_TRUE(HeapBlockView(Filled(36, 0, 0).data()).IsEndOfList());
    EXPECT_FALSE(ProcessView(Filled(1156, 0, 564).data()).IsEndOfList());
}

TEST(EndOfList, MemoryMapEndsOnlyAtItsOwnMarker) {
    // A region at address 0 starts with 0 and is an ordinary record.
    EXPECT_FALSE(MemoryView(Filled(552, 0, 0).data()).IsEndOfList());
    EXPECT_TRUE(MemoryView(Filled(552, 0, kMemoryMapEnd).data()).IsEndOfList());
}

TEST(EndOfList, FindListEndsOnThePathNotTheAttributes) {
    // An entry with no attributes set is still an entry.
    FindRecord entry;
    entry.ref().SetFullPath(u"\\Windows\\a.txt");
    EXPECT_FALSE(entry.view().IsEndOfList());
    EXPECT_TRUE(FindView(Filled(560, 40, 0).data()).IsEndOfList());
}

TEST(EndOfList, MakeEndOfListWritesTheMarkerOfTheRecordKind) {
    MemoryRecord memory;
    memory.ref().SetDescription(u"stale");
    memory.ref().MakeEndOfList();
    EXPECT_TRUE(memory.view().IsEndOfList());
    EXPECT_TRUE(memory.view().Description().empty());

    ProcessRecord process;
    process.ref().SetEntrySize(kProcessEntrySize);
    process.ref().MakeEndOfList();
    EXPECT_TRUE(process.view().IsEndOfList());
}

TEST(EndOfList, RecordsOutsideListsNeverMatch) {
    const CallFrameRecord frame;
    EXPECT_FALSE(frame.view().IsEndOfList());
}

} // namespace
} // namespace kinglet::protocol
