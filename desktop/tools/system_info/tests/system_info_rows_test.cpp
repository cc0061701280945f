// The device information rows: their order and formats, and the rules that
// decide a value (colour bits, processor names, page file rows).
#include "kinglet/tools/system_info_rows.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace kinglet::tools {
namespace {

// Gives the first row with this name, or null when there is none. The pointer leads into rows and
// is valid only until that list changes.
const NameValueRow* Find(const NameValueRows& rows, std::string_view name) {
    const auto it = std::find_if(rows.begin(), rows.end(),
                                 [&](const NameValueRow& row) { return row.name == name; });
    return it == rows.end() ? nullptr : &*it;
}

// A filled record that the tests take as a starting point and alter. The page file fields are left
// unset, and the first test relies on them reading as 0.
protocol::DeviceInfoRecord QuillonLikeRecord() {
    protocol::DeviceInfoRecord record;
    auto info = record.ref();
    info.SetProcessorArchitecture(5);
    info.SetProcessorType(2577);
    info.SetProcessorLevel(4);
    info.SetProcessorRevision(3);
    info.SetAllocationGranularity(0x10000);
    info.SetPageSize(4096);
    info.SetMinAppAddress(0x10000);
    info.SetMaxAppAddress(0x7FFFFFFF);
    info.SetMajorVersion(5);
    info.SetMinorVersion(1);
    info.SetBuildNumber(1400);
    info.SetPlatformId(3);
    info.SetPlatformName(u"Norvane Quillon Platform");
    info.SetScreenWidth(240);
    info.SetScreenHeight(320);
    info.SetColourCount(65536);
    info.SetLanguageId(0x409);
    info.SetLocaleId(0x409);
    info.SetMemoryLoad(42);
    info.SetTotalPhysical(64u << 20);
    info.SetAvailablePhysical(30u << 20);
    info.SetTotalVirtual(32u << 20);
    // The 12345 bytes above 20 MB check that sizes are cut down to whole megabytes.
    info.SetAvailableVirtual((20u << 20) + 12345);
    return record;
}

TEST(SystemInfoRows, RecordGivesTheDialogRowsInOrder) {
    NameValueRows rows;
    // The temporary record lives until this call returns, so the view on it holds for as long as
    // it is used.
    AppendDeviceInfoRows(QuillonLikeRecord().view(), rows);
    const NameValueRows expected = {
        {"Architecture", "ARM"},
        {"CPU Type", "StrongARM"},
        {"Processor Level", "4"},
        {"Processor Revision", "3"},
        {"Allocation Granularity", "64 KB"},
        {"Page Size", "4096"},
        {"Min Application Address", "00010000"},
        {"Max Application Address", "7FFFFFFF"},
        {"OS Version", "5.01"},
        {"Build Number", "1400"},
        {"Platform Id", "3"},
        {"Platform Name", "Norvane Quillon Platform"},
        {"Screen Resolution", "240x320 16 Bits"},
        {"Language ID", "409"},
        {"Locale ID", "409"},
        {"Memory Usage", "42%"},
        {"Free Physical Memory", "30 MB"},
        {"Total Physical Memory", "64 MB"},
        {"Free Virtual Memory", "20 MB"},
        {"Total Virtual Memory", "32 MB"},
    };
    EXPECT_EQ(rows, expected); // no page file: no page file rows
}

TEST(SystemInfoRows, PageFileRowsOnlyWithAPageFile) {
    auto record = QuillonLikeRecord();
    // The total is what makes the two rows appear; the free amount only supplies a value.
    record.ref().SetTotalPageFile(8u << 20);
    record.ref().SetAvailablePageFile(3u << 20);
    NameValueRows rows;
    AppendDeviceInfoRows(record.view(), rows);
    // Stops the test when the list is too short, because size() - 2 is unsigned and would wrap to
    // a huge index.
    ASSERT_GE(rows.size(), 2u);
    // The page file rows close the list, free before total.
    EXPECT_EQ(rows[rows.size() - 2], (NameValueRow{"Free Page File", "3 MB"}));
    EXPECT_EQ(rows.back(), (NameValueRow{"Total Page File", "8 MB"}));
}

TEST(SystemInfoRows, PercentSignInThePlatformNameIsShownAsSent) {
    auto record = QuillonLikeRecord();
    // Used as a format, this name would read arguments that do not exist and shrink %% to a single
    // sign. The expected text therefore keeps both signs.
    record.ref().SetPlatformName(u"Lab %s %d%% board");
    NameValueRows rows;
    AppendDeviceInfoRows(record.view(), rows);
    // An ASSERT rather than an EXPECT, so that a missing row ends the test before the pointer is
    // used.
    ASSERT_NE(Find(rows, "Platform Name"), nullptr);
    EXPECT_EQ(Find(rows, "Platform Name")->value, "Lab %s %d%% board");
}

TEST(SystemInfoRows, ColourBitsAreTheSmallestPowerThatHoldsTheColours) {
    const struct {
        uint32_t colours;
        uint32_t bits;
    } cases[] = {{0, 0},   {1, 0},      {2, 1},         {3, 2},          {256, 8},
                 {257, 9}, {65536, 16}, {16777216, 24}, {0xFFFFFFFF, 32}};
    // The cases sit around the powers of two: 256 colours need 8 bits and 257 need 9. The largest
    // count needs 32, where the comparison has to go beyond 32 bits.
    for (const auto& c : cases) {
        EXPECT_EQ(ColourBits(c.colours), c.bits) << c.colours;
    }
    auto record = QuillonLikeRecord();
    // Changes only the colour count, to check that the resolution row shows the computed bits and
    // not the count itself.
    record.ref().SetColourCount(256);
    NameValueRows rows;
    AppendDeviceInfoRows(record.view(), rows);
    EXPECT_EQ(Find(rows, "Screen Resolution")->value, "240x320 8 Bits");
}

TEST(SystemInfoRows, ProcessorAndArchitectureNames) {
    const struct {
        uint32_t type;
        std::string_view name;
    } types[] = {{103, "SHx SH3"},    {386, "386"},           {586, "Pentium"},
                 {686, "Pentium II"}, {821, "Motorola 821"},  {2336, "ARM 920"},
                 {2577, "StrongARM"}, {10005, "Hitachi SH4"}, {70001, "ARM 7TDMI"},
                 {0, "Unknown"},      {2578, "Unknown"}};
    // 2578 lies one above a listed type and must be "Unknown", which shows that types are matched
    // exactly and not by range.
    for (const auto& c : types) {
        EXPECT_EQ(ProcessorTypeName(c.type), c.name) << c.type;
    }
    EXPECT_EQ(ArchitectureRowText(0), "Intel");
    // 7 is the last code in the table and 8 the first beyond it, so these two lines check both
    // sides of the bound.
    EXPECT_EQ(ArchitectureRowText(7), "Alpha64");
    EXPECT_EQ(ArchitectureRowText(8), "Unknown");
}

} // namespace
} // namespace kinglet::tools
