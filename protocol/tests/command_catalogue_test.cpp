/*
 * Pins down the command codes, the reply descriptions in the catalogue and the packing of request
 * words. A command code holds its group in the upper 16 bits and its number within the group in
 * the lower 16. The group rules are tested on the code alone, while the catalogue tests walk the
 * table or look entries up with FindCommand. Expected sizes and markers are written out as
 * literals, so a change to the table shows up here as a failure.
 */
#include "kinglet/protocol/command_catalogue.h"
#include "kinglet/protocol/device_constants.h"

#include <gtest/gtest.h>
#include <map>
#include <set>

namespace kinglet::protocol {
namespace {

TEST(RequestHeader, EncodesThreeLittleEndianWordsAndDecodesThemBack) {
    // The list-threads code is 0x00030001, hence the bytes 01 00 03 00. The other two words use a
    // different value in each byte, so any swap shows.
    const RequestHeader header{CMD_LIST_THREADS, 0x01020304, 0xA0B0C0D0};
    const auto bytes = header.Encode();
    const std::array<std::byte, 12> expected = {
        std::byte{0x01}, std::byte{0x00}, std::byte{0x03}, std::byte{0x00},
        std::byte{0x04}, std::byte{0x03}, std::byte{0x02}, std::byte{0x01},
        std::byte{0xD0}, std::byte{0xC0}, std::byte{0xB0}, std::byte{0xA0},
    };
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(RequestHeader::Decode(bytes), header);
}

TEST(GroupRules, AgentDispatchesIgnoresOrEndsByGroup) {
    // The cases sit on the edges of the ranges: groups 0 and 9 are ignored, 1 to 8 are dispatched,
    // and 10 and above end the session. 0x00010014 is dispatched although the catalogue has no
    // such command, so the rule looks only at the group.
    const struct {
        uint32_t command;
        GroupAction action;
    } cases[] = {
        {0x00000001, GroupAction::Ignore},     {0x00010001, GroupAction::Dispatch},
        {0x00010014, GroupAction::Dispatch},   {0x00080004, GroupAction::Dispatch},
        {0x00090001, GroupAction::Ignore},     {CMD_END_SESSION, GroupAction::EndSession},
        {0x000B0001, GroupAction::EndSession}, {0xFFFF0000, GroupAction::EndSession},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AgentGroupAction(c.command), c.action) << std::hex << c.command;
    }
}

TEST(GroupRules, DesktopSendsGroupTenButNothingAbove) {
    EXPECT_TRUE(DesktopMaySend(CMD_LIST_PROCESSES));
    EXPECT_TRUE(DesktopMaySend(CMD_END_SESSION));
    // The highest code of group 10; the next value, 0x000B0000, is the first one refused.
    EXPECT_TRUE(DesktopMaySend(0x000AFFFF));
    EXPECT_FALSE(DesktopMaySend(0x000B0000));
    EXPECT_FALSE(DesktopMaySend(0x000B0001));
}

// The catalogue is a hand-written table; these catch a mistyped code, a
// duplicate or a gap in a group's numbering.
TEST(CommandCatalogue, CodesAreUniqueAndNumberedFromOneInEachGroup) {
    std::set<uint32_t> codes;
    std::map<uint16_t, uint16_t> lastSubCommand;
    for (const CommandInfo& info : kCommandCatalogue) {
        // insert reports false in second when the code is already in the set, which exposes a
        // duplicate.
        EXPECT_TRUE(codes.insert(info.code).second) << info.name;
        // The map creates a missing entry as 0, so the first command of a group must be number 1.
        // Within a group the table must be in ascending order, even if other groups came in
        // between.
        EXPECT_EQ(info.subCommand(), lastSubCommand[info.group()] + 1) << info.name;
        lastSubCommand[info.group()] = info.subCommand();
        EXPECT_TRUE(info.name.starts_with("CMD_")) << info.name;
    }
    // 43 commands in groups 1 to 8 and the end-of-session command of group 10.
    const std::map<uint16_t, uint16_t> expected = {{1, 19}, {2, 4}, {3, 6}, {4, 1}, {5, 4},
                                                   {6, 4},  {7, 1}, {8, 4}, {10, 1}};
    // Since numbering starts at 1 without gaps, the last number of a group is also its count of
    // commands. Comparing whole maps also catches a group that should not be there.
    EXPECT_EQ(lastSubCommand, expected);
}

TEST(CommandCatalogue, ListsNameTheirRecordSizeAndEndMarker) {
    const struct {
        uint32_t code;
        std::string_view name;
        uint32_t recordSize;
        uint32_t markerOffset;
        uint32_t markerValue;
    } lists[] = {
        {0x0001000B, "CMD_FIND_FILES", 560, 40, 0},
        {0x00020001, "CMD_LIST_PROCESSES", 1156, 0, 0},
        {0x00030001, "CMD_LIST_THREADS", 688, 0, 0},
        {0x00040001, "CMD_LIST_HANDLES", 1168, 0, 0},
        {0x00050001, "CMD_LIST_MODULES", 1636, 0, 0},
        {0x00050002, "CMD_LIST_MODULE_USERS", 564, 0, 0},
        {0x00060001, "CMD_LIST_WINDOWS", 1152, 0, 0},
        {0x00070001, "CMD_LIST_HEAP_BLOCKS", 36, 0, 0},
        {0x00080001, "CMD_MAP_MEMORY", 552, 0, 0xFFFFFFFE},
    };
    std::size_t listCount = 0;
    for (const CommandInfo& info : kCommandCatalogue) {
        // The comparison adds 1 for each list command. With the equal counts checked below, a list
        // command added to the catalogue but not to this table fails the test.
        listCount += info.reply == ReplyShape::RecordList;
    }
    EXPECT_EQ(listCount, std::size(lists));
    for (const auto& list : lists) {
        const CommandInfo* info = FindCommand(list.code);
        // ASSERT stops the test here, as the lines below dereference the pointer.
        ASSERT_NE(info, nullptr) << list.name;
        EXPECT_EQ(info->name, list.name);
        EXPECT_EQ(info->reply, ReplyShape::RecordList) << list.name;
        EXPECT_EQ(info->replySize, list.recordSize) << list.name;
        EXPECT_TRUE(info->end.listed) << list.name;
        EXPECT_EQ(info->end.offset, list.markerOffset) << list.name;
        EXPECT_EQ(info->end.value, list.markerValue) << list.name;
    }
}

TEST(CommandCatalogue, FixedRepliesAndCountedBlocksHaveTheirSizes) {
    // Covers the reply shapes other than record lists. The Special and None entries carry a size
    // of 0.
    const struct {
        uint32_t code;
        ReplyShape shape;
        uint32_t size;
    } cases[] = {
        {CMD_GET_SYSTEM_INFO, ReplyShape::FixedRecord, 888},
        {CMD_DEBUG_ZONES, ReplyShape::FixedRecord, 1092},
        {CMD_GET_MODULE_NAME, ReplyShape::FixedRecord, 520},
        {CMD_GET_FILE_INFO, ReplyShape::FixedRecord, 32},
        {CMD_GET_MODULE_INFO, ReplyShape::FixedRecord, 560},
        {CMD_DEVICE_VARIABLES, ReplyShape::FixedRecord, 320},
        {CMD_CREATE_PROCESS, ReplyShape::FixedRecord, 4},
        {CMD_QUERY_REGION, ReplyShape::FixedRecord, 28},
        {CMD_CAPTURE_SCREEN, ReplyShape::CountedBlock, 1},
        {CMD_GET_CALL_STACK, ReplyShape::CountedBlock, 28},
        {CMD_GET_PHYSICAL_PAGES, ReplyShape::CountedBlock, 4},
        {CMD_READ_MEMORY, ReplyShape::CountedBlock, 1},
        {CMD_EXPORT_REGISTRY, ReplyShape::Chunked, 4096},
        {CMD_READ_PHYSICAL, ReplyShape::Special, 0},
        {CMD_GET_NETWORK_INFO, ReplyShape::Special, 0},
        {CMD_SIMULATE_INPUT, ReplyShape::None, 0},
        {CMD_END_SESSION, ReplyShape::None, 0},
    };
    for (const auto& c : cases) {
        const CommandInfo* info = FindCommand(c.code);
        ASSERT_NE(info, nullptr) << std::hex << c.code;
        EXPECT_EQ(info->reply, c.shape) << info->name;
        EXPECT_EQ(info->replySize, c.size) << info->name;
    }
    // 0x14 is number 20 in group 1, one past the last command there, so the lookup must return
    // null.
    EXPECT_EQ(FindCommand(0x00010014), nullptr);
}

TEST(DeviceConstants, ParamsPackControlsAndPowerStates) {
    // The control number goes in the upper half and the on/off flag in the lower: control 4
    // switched on is 0x00040001.
    EXPECT_EQ(DeviceControlParam(BoardControl::Lcd, true), 0x00040001u);
    EXPECT_EQ(ControlOf(0x00060000), 6);
    // Control 5 with a zero lower half reads as off; the control number must not leak into the
    // flag.
    EXPECT_FALSE(ControlFlagOf(0x00050000));
    EXPECT_EQ(PowerStateParam(kPowerStateSuspend), 0x00201000u);
    EXPECT_EQ(RootKeyNameOf(0x80000002), u"HKEY_LOCAL_MACHINE");
    // A key value without a known name gives empty text.
    EXPECT_TRUE(RootKeyNameOf(0x80000004).empty());
}

} // namespace
} // namespace kinglet::protocol
