#include <kinglet/lists/formatters.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace kinglet::lists {
namespace {

// A record of zeros with values placed at their offsets.
struct Record {
    explicit Record(size_t size = 1168) : bytes(size, 0) {}
    Record& U8(size_t at, uint8_t v) {
        bytes[at] = v;
        return *this;
    }
    Record& U16(size_t at, uint16_t v) {
        std::memcpy(&bytes[at], &v, 2);
        return *this;
    }
    Record& U32(size_t at, uint32_t v) {
        std::memcpy(&bytes[at], &v, 4);
        return *this;
    }
    Record& Text(size_t at, std::u16string_view text) {
        for (char16_t unit : text) {
            U16(at, unit);
            at += 2;
        }
        return *this;
    }
    FieldRef Field(uint32_t offset, uint32_t size = 4) const { return {bytes, offset, size}; }
    std::vector<uint8_t> bytes;
};

std::string Format(Formatter formatter, const FieldRef& field, uint16_t osMajor = 5) {
    FormatBuffer out;
    formatter(out, field, FormatContext{osMajor, 5});
    std::string text;
    for (char16_t unit : out.View()) {
        text += static_cast<char>(unit);
    }
    return text;
}

TEST(Formatters, NumbersTimesAndRanges) {
    struct Case {
        Formatter formatter;
        Record record;
        uint32_t offset;
        std::string expected;
    };
    const Case cases[] = {
        {FormatDecimal, Record().U32(0, 0xFFFFFFFF), 0, "-1"},
        {FormatHex, Record().U32(0, 0xAB), 0, "0xAB"},
        {FormatHex8, Record().U32(0, 0xAB), 0, "0x000000AB"},
        {FormatPercent, Record().U32(0, 7), 0, "07"},
        {FormatMilliseconds, Record().U32(0, 12345), 0, "12.345"},
        {FormatMilliseconds, Record().U32(0, 7), 0, "0.007"},
        {FormatTotalTime, Record().U32(72, 1500).U32(76, 250), 72, "1.750"},
        {FormatAddressRange, Record().U32(20, 0x10000).U32(24, 0x2000), 20,
         "0x00010000 -- 0x00012000"},
        {FormatAddressRange, Record().U32(20, 0x10000), 20, "0x00010000 -- 0x00010000"},
        {FormatVersion, Record().U16(0, 0x0104), 0, "4.1"},
        {FormatYesIfByteSet, Record().U8(0, 2), 0, "Yes"},
        {FormatYesIfSet, Record(), 0, ""},
        {FormatRect, Record().U32(0, 1).U32(4, 2).U32(8, 240).U32(12, 0xFFFFFFFF), 0,
         "(1,2) - (240,-1)"},
        {FormatThreadMode, Record().U8(39, 1), 39, "Kernel"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Format(c.formatter, c.record.Field(c.offset)), c.expected) << c.expected;
    }
}

TEST(Formatters, PriorityWords) {
    const std::pair<int32_t, std::string> cases[] = {
        {251, "251 - Normal"},          {248, "248 - Time Critical"}, {255, "255 - Idle"},
        {247, "247 - Real-time Below"}, {152, "152 - Real-time"},     {96, "96 - Real-time Above)"},
        {-1, "-1"},                     {256, "256"},
    };
    for (const auto& [priority, text] : cases) {
        EXPECT_EQ(Format(FormatPriority, Record().U32(16, priority).Field(16)), text);
    }
}

TEST(Formatters, OsVersionDecidesFileTypeAndPageableWords) {
    EXPECT_EQ(Format(FormatFileType, Record().U8(0, 3).Field(0), 4), "ROM");
    EXPECT_EQ(Format(FormatFileType, Record().U8(0, 3).Field(0), 5), "ExtXIP");
    EXPECT_EQ(Format(FormatFileType, Record().U8(0, 7).Field(0), 5), "ROM");
    EXPECT_EQ(Format(FormatFileType, Record().U8(0, 7).Field(0), 4), "");
    EXPECT_EQ(Format(FormatFileType, Record().U8(0, 200).Field(0), 5), "");
    EXPECT_EQ(Format(FormatPageable, Record().U16(0, 2).Field(0), 4), "No Pageout");
    EXPECT_EQ(Format(FormatPageable, Record().U16(0, 3).Field(0), 5), "N/A");
    EXPECT_EQ(RomFileType(4), 3u);
    EXPECT_EQ(RomFileType(5), 7u);
}

TEST(Formatters, ThreadStateWaitStateComesFirst) {
    EXPECT_EQ(Format(FormatThreadState, Record().U8(36, 0).U8(37, 2).Field(36, 1)), "BLOCKED");
    EXPECT_EQ(Format(FormatThreadState, Record().U8(36, 3).U8(37, 9).Field(36, 1)), "NEEDRUN");
    EXPECT_EQ(Format(FormatThreadState, Record().U8(36, 9).U8(37, 9).Field(36, 1)), "UNKNOWN");
}

TEST(Formatters, TextsStayInsideTheirField) {
    Record record(40);
    record.Text(0, u"ABCDEFGH"); // unterminated within an 8-byte field
    EXPECT_EQ(Format(FormatText, record.Field(0, 8)), "ABCD");
    Record end(10);
    end.Text(4, u"XYZ"); // runs into the end of the record
    EXPECT_EQ(Format(FormatText, end.Field(4, 520)), "XYZ");
}

TEST(Formatters, CommandLineFollowsThePath) {
    Record record;
    record.Text(636, u"\\windows\\app.exe").Text(636 + 2 * 17, u"-x -y ");
    EXPECT_EQ(Format(FormatCommandLine, record.Field(636, 520)), "-x -y ");
    Record none;
    none.Text(636, u"\\windows\\app.exe");
    EXPECT_EQ(Format(FormatCommandLine, none.Field(636, 520)), "");
    Record full;
    full.Text(636, std::u16string(259, u'a')); // the path fills the area
    EXPECT_EQ(Format(FormatCommandLine, full.Field(636, 520)), "");
    EXPECT_LT(CompareCommandLine(full.Field(636, 520), record.Field(636, 520)), 0);
    EXPECT_GT(CompareCommandLine(record.Field(636, 520), full.Field(636, 520)), 0);
}

TEST(Formatters, HandleTypesNamesAndDescriptions) {
    const auto tag = [](const char* t) {
        uint32_t v;
        std::memcpy(&v, t, 4);
        return v;
    };
    EXPECT_EQ(Format(FormatHandleType, Record().U32(20, 254).Field(20)), "CritSec");
    EXPECT_EQ(Format(FormatHandleType, Record().U32(20, 4).U32(24, tag("EVNT")).Field(20)), "EVNT");
    Record event;
    event.U32(20, 4).U8(37, 1).Text(40, u"ready");
    EXPECT_EQ(Format(FormatObjectName, event.Field(36)), "ready");
    EXPECT_EQ(Format(FormatHandleDescription, event.Field(36)), "state:SIGNALED");
    Record mutex;
    mutex.U32(20, 5).U16(38, 2).U32(40, 0x1234);
    EXPECT_EQ(Format(FormatHandleDescription, mutex.Field(36)), "LockCount:2; Owner:0x00001234");
    Record socket;
    socket.U32(20, 11).U32(36, 2).U32(40, 1).U32(44, 6);
    EXPECT_EQ(Format(FormatHandleDescription, socket.Field(36)), "TCP");
    Record semaphore;
    semaphore.U32(20, 13).U32(36, 1).U32(40, 5).U32(44, 0);
    EXPECT_EQ(Format(FormatHandleDescription, semaphore.Field(36)),
              "count:1; max count: 5; pending: 0");
    Record device;
    device.U32(20, 3).U32(24, tag("W32D")).Text(648, u"COM1:").Text(128, u"COM").Text(116, u"PWRX");
    EXPECT_EQ(Format(FormatObjectName, device.Field(36)), "COM1:");
    EXPECT_EQ(Format(FormatHandleDescription, device.Field(36), 5), "Prefix: COM");
    EXPECT_EQ(Format(FormatHandleDescription, device.Field(36), 4), "Prefix: PWR");
    EXPECT_EQ(CompareObjectName(device.Field(36), event.Field(36)), -1); // "COM1:" < "ready"
}

// A name that fills its field without a terminator ends at the field's end,
// not in the words that follow it.
TEST(Formatters, HandleNamesStopAtTheirFieldsEnd) {
    const auto tag = [](const char* t) {
        uint32_t v;
        std::memcpy(&v, t, 4);
        return v;
    };
    Record event;
    event.U32(20, 4).Text(40, std::u16string(260, u'N')).U32(560, 0x00410041);
    EXPECT_EQ(Format(FormatObjectName, event.Field(36)), std::string(260, 'N'));
    Record file;
    file.U32(20, 8).U32(24, tag("PFSD")).Text(36, std::u16string(64, u'F')).Text(164, u"XX");
    EXPECT_EQ(Format(FormatObjectName, file.Field(36)), std::string(64, 'F'));
    Record device;
    device.U32(20, 3).U32(24, tag("W32D")).Text(128, std::u16string(260, u'P')).Text(648, u"DEV1:");
    EXPECT_EQ(Format(FormatHandleDescription, device.Field(36), 5),
              "Prefix: " + std::string(260, 'P'));
    EXPECT_EQ(Format(FormatObjectName, device.Field(36)), "DEV1:");
}

TEST(Formatters, FlagWords) {
    EXPECT_EQ(Format(FormatHeapFlags, Record().Field(0)), "");
    EXPECT_EQ(Format(FormatHeapFlags, Record().U32(0, 3).Field(0)), "Fixed|Free ");
    EXPECT_EQ(Format(FormatHeapFlags, Record().U32(0, 0x1F).Field(0)),
              "Fixed|Free |Moveable |Decommit |Big Block");
    EXPECT_EQ(Format(FormatWindowStyle, Record().Field(0)), "");
    EXPECT_EQ(Format(FormatWindowStyle, Record().U32(0, 0x40000000).Field(0)), "CHILD|CHILDWINDOW");
    EXPECT_EQ(Format(FormatWindowStatus, Record().U32(0, 5).Field(0)), "Visible|Unicode");
    EXPECT_EQ(Format(FormatWindowExStyle, Record().U32(0, 0x8).Field(0)),
              "PALETTEWINDOW|TOPMOST");
}

TEST(Formatters, WindowHandleIsIndentedByLevel) {
    EXPECT_EQ(Format(FormatIndentedHandle, Record().U32(4, 0x1A).U32(1148, 2).Field(4)),
              "      0x0000001A");
    EXPECT_EQ(Format(FormatIndentedHandle, Record().U32(4, 0x1A).Field(4)), "0x0000001A");
}

TEST(Formatters, MemoryRegions) {
    Record region(552);
    region.U32(0, 0x00010000).U32(4, 0x204).U32(8, 0x3000).U32(12, 0x20000).U32(16, 3).U32(28, 2)
        .Text(32, u"Stack");
    const FieldRef r = region.Field(0, 552);
    EXPECT_EQ(Format(FormatRegionBase, r), "0x00010000");
    EXPECT_EQ(Format(FormatRegionType, r), "Private");
    EXPECT_EQ(Format(FormatRegionSize, r), "0x3000");
    EXPECT_EQ(Format(FormatRegionBlocks, r), "3");
    EXPECT_EQ(Format(FormatRegionPfns, r), "2");
    EXPECT_EQ(Format(FormatProtection, r), "-RW- -N-");
    EXPECT_EQ(Format(FormatRegionDescription, r), "Stack");
    Record sub(552);
    sub.U32(0, 0x00011001).U32(4, 4).U32(12, 0x2000);
    EXPECT_EQ(Format(FormatRegionBase, sub.Field(0, 552)), "  0x00011000");
    EXPECT_EQ(Format(FormatRegionBlocks, sub.Field(0, 552)), "");
    EXPECT_EQ(Format(FormatProtection, sub.Field(0, 552)), "-RW- ---"); // reserved shows it
    Record free(552);
    free.U32(12, 0x10000).U32(4, 1);
    EXPECT_EQ(Format(FormatProtection, free.Field(0, 552)), "");
    EXPECT_EQ(Format(FormatRegionType, Record(552).U32(12, 5).Field(0, 552)), "Unknown");
}

TEST(Comparators, OrderAsTheColumnsSort) {
    EXPECT_LT(CompareUnsigned32(Record().U32(0, 1).Field(0), Record().U32(0, 0x80000000).Field(0)), 0);
    EXPECT_GT(CompareUnsigned32Reversed(Record().U32(0, 1).Field(0), Record().U32(0, 2).Field(0)), 0);
    EXPECT_LT(CompareUnsigned64(Record().U32(0, 9).U32(4, 1).Field(0, 8),
                                Record().U32(0, 1).U32(4, 2).Field(0, 8)), 0);
    EXPECT_EQ(CompareTotalTime(Record().U32(0, 10).U32(4, 5).Field(0, 8),
                               Record().U32(0, 3).U32(4, 2).Field(0, 8)), 10);
    EXPECT_LT(CompareText(Record().Text(0, u"ab").Field(0, 520), Record().Text(0, u"abc").Field(0, 520)), 0);
    EXPECT_GT(CompareText(Record().Text(0, u"b").Field(0, 520), Record().Text(0, u"B").Field(0, 520)), 0);
    EXPECT_EQ(CompareNone(Record().U32(0, 1).Field(0), Record().Field(0)), 0);
}

TEST(Formatters, LocalTimeWritesCalendarFieldsAndRefusesImpossibleTimes) {
    setenv("TZ", "UTC", 1);
    tzset();
    // 2024-03-05 06:07:08.009 as a file time.
    const uint64_t t = (1709618828ull + 11644473600ull) * 10000000ull + 90000;
    Record record;
    record.U32(88, static_cast<uint32_t>(t)).U32(92, static_cast<uint32_t>(t >> 32));
    EXPECT_EQ(Format(FormatLocalTime, record.Field(88, 8)), "2024/03/05 06:07:08.009");
    EXPECT_EQ(Format(FormatLocalTime, Record().U32(88, 0xFFFFFFFF).U32(92, 0xFFFFFFFF).Field(88, 8)), "");
}

} // namespace
} // namespace kinglet::lists
