/*
 * Each test builds a device record in memory, points a FieldRef at one column's bytes and compares
 * the cell text a formatter writes, or the order a comparator returns. Simple cases use a zeroed
 * byte buffer with values placed by offset; the others use the protocol's record types and their
 * setters. Format is the common path: it runs a formatter under a chosen OS version and narrows
 * the result for comparison. Several tests fill a field completely, without a terminator, to pin
 * down where reading has to stop.
 */
#include <cstring>
#include <gtest/gtest.h>
#include <kinglet/lists/formatters.h>
#include <kinglet/protocol/handle_record.h>
#include <kinglet/protocol/memory_records.h>
#include <kinglet/protocol/module_record.h>
#include <kinglet/protocol/process_record.h>
#include <kinglet/protocol/thread_record.h>
#include <kinglet/protocol/window_record.h>
#include <string>
#include <vector>

namespace kinglet::lists {
namespace {

// A record of zeros with values placed at their offsets.
struct Record {
    // The default size leaves room for the 520-byte text fields used by the comparator tests.
    explicit Record(size_t size = 1168) : bytes(size, 0) {}
    // The setters return the record so that values can be chained in one expression. They do not
    // check the offset against the size.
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
    // Writes no terminator; the zeros already in the buffer serve as one where there is room
    // behind the text.
    Record& Text(size_t at, std::u16string_view text) {
        for (char16_t unit : text) {
            U16(at, unit);
            at += 2;
        }
        return *this;
    }
    // The result is built over bytes, so use it while the Record lives. A temporary such as
    // Record().Field(0) lasts until the end of the full expression, which covers the call it is
    // passed to.
    FieldRef Field(uint32_t offset, uint32_t size = 4) const { return {bytes, offset, size}; }
    std::vector<uint8_t> bytes;
};

namespace wire = protocol;

// The reach of a column over a protocol record.
template <class WireRecord> FieldRef FieldOf(const WireRecord& record, ColumnField field) {
    // The whole record goes along with the field's offset and size, because some formatters look
    // beyond their column: the object name, for example, depends on the object type stored
    // elsewhere in the record.
    const auto bytes = record.bytes();
    return {
        {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, field.offset, field.size};
}

// UTF-16 units written as they are, without the terminator or the cut a text
// field's setter applies: for texts that fill or overrun their field.
void PutUnits(std::byte* at, std::u16string_view text) {
    // Each unit takes two bytes, low byte first: 'N' becomes 4E 00. There is no bounds check, so
    // the caller must know that the units fit in the record.
    for (char16_t unit : text) {
        *at++ = std::byte(unit & 0xFF);
        *at++ = std::byte(unit >> 8);
    }
}

std::string Format(Formatter formatter, const FieldRef& field, uint16_t osMajor = 5) {
    FormatBuffer out;
    formatter(out, field, FormatContext{osMajor, 5});
    std::string text;
    for (char16_t unit : out.View()) {
        // Keeps just the low byte of each unit, which is enough because the expected texts are
        // ASCII.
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
    // The values sit where a wrong reading would show. 0xFFFFFFFF is signed in the decimal and
    // rectangle cells, hence -1. 7 ms needs zero padding to become 0.007. The version 0x0104
    // prints its low byte first, giving 4.1. A byte of 2 counts as set, not just 1.
    const Case cases[] = {
        {FormatDecimal, Record().U32(0, 0xFFFFFFFF), 0, "-1"},
        {FormatHex, Record().U32(0, 0xAB), 0, "0xAB"},
        {FormatHex8, Record().U32(0, 0xAB), 0, "0x000000AB"},
        {FormatPercent, Record().U32(0, 7), 0, "07"},
        {FormatMilliseconds, Record().U32(0, 12345), 0, "12.345"},
        {FormatMilliseconds, Record().U32(0, 7), 0, "0.007"},
        {FormatVersion, Record().U16(0, 0x0104), 0, "4.1"},
        {FormatYesIfByteSet, Record().U8(0, 2), 0, "Yes"},
        {FormatYesIfSet, Record(), 0, ""},
        {FormatRect, Record().U32(0, 1).U32(4, 2).U32(8, 240).U32(12, 0xFFFFFFFF), 0,
         "(1,2) - (240,-1)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Format(c.formatter, c.record.Field(c.offset)), c.expected) << c.expected;
    }
}

TEST(Formatters, ThreadTimesModeAndModuleRanges) {
    wire::ThreadArmRecord thread;
    thread.ref().SetKernelTimeMs(1500);
    thread.ref().SetUserTimeMs(250);
    thread.ref().SetInKernelMode(1);
    using Thread = wire::ThreadCommonLayout;
    // The field spans both times, and the formatter adds them: 1500 + 250 = 1750 ms, shown as
    // 1.750.
    EXPECT_EQ(
        Format(FormatTotalTime, FieldOf(thread, Fields(Thread::KernelTimeMs, Thread::UserTimeMs))),
        "1.750");
    EXPECT_EQ(Format(FormatThreadMode, FieldOf(thread, Thread::InKernelMode)), "Kernel");
    using Module = wire::ModuleLayout;
    // The range is the load address and that address plus the size: 0x10000 + 0x2000 = 0x12000, so
    // the end is the first address past the module. With a size of zero both ends are the same.
    const ColumnField range = Fields(Module::LoadAddress, Module::ImageSize);
    wire::ModuleRecord module;
    module.ref().SetLoadAddress(0x10000);
    EXPECT_EQ(Format(FormatAddressRange, FieldOf(module, range)), "0x00010000 -- 0x00010000");
    module.ref().SetImageSize(0x2000);
    EXPECT_EQ(Format(FormatAddressRange, FieldOf(module, range)), "0x00010000 -- 0x00012000");
}

TEST(Formatters, PriorityWords) {
    // 247 and 248 pin the border between two neighbouring words. The last two values lie just
    // outside 0 to 255 and come out as bare numbers.
    const std::pair<int32_t, std::string> cases[] = {
        {251, "251 - Normal"},
        {248, "248 - Time Critical"},
        {255, "255 - Idle"},
        {247, "247 - Real-time Below"},
        {152, "152 - Real-time"},
        {96, "96 - Real-time Above)"},
        {-1, "-1"},
        {256, "256"},
    };
    for (const auto& [priority, text] : cases) {
        wire::ThreadCommonRecord thread;
        thread.ref().SetBasePriority(priority);
        EXPECT_EQ(Format(FormatPriority, FieldOf(thread, wire::ThreadCommonLayout::BasePriority)),
                  text);
    }
}

TEST(Formatters, OsVersionDecidesFileTypeAndPageableWords) {
    // The same byte means different things per OS version: 3 is ROM under 4 but ExtXIP under 5,
    // where ROM is 7. Values without a word, such as 7 under version 4 or 200, give an empty cell.
    // RomFileType returns the value that stands for ROM in each version.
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
    // The formatter is handed the run state's field and finds the wait state through the record.
    const auto state = [](uint8_t run, uint8_t wait) {
        wire::ThreadCommonRecord thread;
        thread.ref().SetRunState(run);
        thread.ref().SetWaitState(wait);
        return Format(FormatThreadState, FieldOf(thread, wire::ThreadCommonLayout::RunState));
    };
    // A wait state with a word wins over the run state. In the second case 9 has no wait word, so
    // run state 3 supplies NEEDRUN; in the third neither value has one.
    EXPECT_EQ(state(0, 2), "BLOCKED");
    EXPECT_EQ(state(3, 9), "NEEDRUN");
    EXPECT_EQ(state(9, 9), "UNKNOWN");
}

TEST(Formatters, TextsStayInsideTheirField) {
    Record record(40);
    record.Text(0, u"ABCDEFGH"); // unterminated within an 8-byte field
    // The text is eight units long, but an 8-byte field holds four, so reading stops after "ABCD".
    EXPECT_EQ(Format(FormatText, record.Field(0, 8)), "ABCD");
    Record end(10);
    // Three units from offset 4 fill bytes 4 to 9, the last of the record. The field claims 520
    // bytes, so here the record's end has to stop the read.
    end.Text(4, u"XYZ"); // runs into the end of the record
    EXPECT_EQ(Format(FormatText, end.Field(4, 520)), "XYZ");
}

TEST(Formatters, CommandLineFollowsThePath) {
    constexpr auto kArea = wire::ProcessLayout::PathArea;
    const std::u16string path = u"\\windows\\app.exe";
    wire::ProcessRecord record;
    // The area holds the path, a terminator and then the command line. The trailing space belongs
    // to the command line and is kept.
    record.ref().SetPathArea(path + u'\0' + u"-x -y ");
    EXPECT_EQ(Format(FormatCommandLine, FieldOf(record, kArea)), "-x -y ");
    wire::ProcessRecord none;
    none.ref().SetPathArea(path);
    EXPECT_EQ(Format(FormatCommandLine, FieldOf(none, kArea)), "");
    wire::ProcessRecord full;
    // 259 units and their terminator make 260 units, or 520 bytes, leaving no room for a command
    // line.
    full.ref().SetPathArea(std::u16string(259, u'a')); // the path fills the area
    EXPECT_EQ(Format(FormatCommandLine, FieldOf(full, kArea)), "");
    // An empty command line sorts first. The paths would give the opposite order by code unit,
    // since 'a' (0x61) is above '\' (0x5C), so this also shows that the path takes no part. Both
    // directions are checked for symmetry.
    EXPECT_LT(CompareCommandLine(FieldOf(full, kArea), FieldOf(record, kArea)), 0);
    EXPECT_GT(CompareCommandLine(FieldOf(record, kArea), FieldOf(full, kArea)), 0);
}

TEST(Formatters, HandleTypesNamesAndDescriptions) {
    constexpr auto kType = wire::HandleLayout::ObjectType;
    constexpr auto kDetail = wire::HandleLayout::Detail;
    wire::HandleRecord section;
    // Type 254 has a word of its own and needs no tag, while the tagged record below shows its
    // four-letter tag.
    section.ref().SetObjectType(254);
    EXPECT_EQ(Format(FormatHandleType, FieldOf(section, kType)), "CritSec");
    wire::HandleRecord tagged;
    tagged.ref().SetObjectType(4);
    tagged.ref().SetTypeTag(wire::MakeTypeTag("EVNT"));
    EXPECT_EQ(Format(FormatHandleType, FieldOf(tagged, kType)), "EVNT");
    // The detail bytes have a different layout for each object type, so the type has to be set for
    // the formatters to find the right fields.
    wire::EventHandleRecord event;
    event.ref().SetObjectType(4);
    event.ref().SetSignalled(1);
    event.ref().SetEventName(u"ready");
    EXPECT_EQ(Format(FormatObjectName, FieldOf(event, kDetail)), "ready");
    EXPECT_EQ(Format(FormatHandleDescription, FieldOf(event, kDetail)), "state:SIGNALED");
    wire::MutexHandleRecord mutex;
    mutex.ref().SetObjectType(5);
    mutex.ref().SetLockCount(2);
    mutex.ref().SetOwnerThreadId(0x1234);
    EXPECT_EQ(Format(FormatHandleDescription, FieldOf(mutex, kDetail)),
              "LockCount:2; Owner:0x00001234");
    wire::SocketHandleRecord socket;
    socket.ref().SetObjectType(11);
    // Family, type and protocol together are reduced to one word.
    socket.ref().SetAddressFamily(2);
    socket.ref().SetSocketType(1);
    socket.ref().SetSocketProtocol(6);
    EXPECT_EQ(Format(FormatHandleDescription, FieldOf(socket, kDetail)), "TCP");
    wire::SemaphoreHandleRecord semaphore;
    semaphore.ref().SetObjectType(13);
    semaphore.ref().SetCount(1);
    semaphore.ref().SetMaximumCount(5);
    semaphore.ref().SetPendingCount(0);
    EXPECT_EQ(Format(FormatHandleDescription, FieldOf(semaphore, kDetail)),
              "count:1; max count: 5; pending: 0");
    // One device record read by both OS versions' layouts: the OS 5 prefix
    // opens the device names, the OS 4 prefix (filled without a terminator)
    // stops at its field's end.
    wire::OpenDeviceOs5HandleRecord device;
    device.ref().SetObjectType(3);
    device.ref().SetTypeTag(wire::kTagOpenDevice);
    device.ref().SetDeviceName(u"COM1:");
    PutUnits(device.ref().mutable_data() + wire::OpenDeviceOs5HandleLayout::DeviceNames.offset,
             u"COM");
    // Four units are written but three are expected, so an "X" in the text would mean that the
    // read ran past the field.
    PutUnits(device.ref().mutable_data() + wire::OpenDeviceOs4HandleLayout::DevicePrefix.offset,
             u"PWRX");
    EXPECT_EQ(Format(FormatObjectName, FieldOf(device, kDetail)), "COM1:");
    EXPECT_EQ(Format(FormatHandleDescription, FieldOf(device, kDetail), 5), "Prefix: COM");
    EXPECT_EQ(Format(FormatHandleDescription, FieldOf(device, kDetail), 4), "Prefix: PWR");
    // The records have different types, so each side's name must be located by its own type before
    // the two are compared.
    EXPECT_EQ(CompareObjectName(FieldOf(device, kDetail), FieldOf(event, kDetail)),
              -1); // "COM1:" < "ready"
}

// A name that fills its field without a terminator ends at the field's end,
// not in the words that follow it.
TEST(Formatters, HandleNamesStopAtTheirFieldsEnd) {
    constexpr auto kDetail = wire::HandleLayout::Detail;
    wire::EventHandleRecord event;
    event.ref().SetObjectType(4);
    // 260 units take 520 bytes and leave no terminator in the name.
    PutUnits(event.ref().mutable_data() + wire::EventHandleLayout::EventName.offset,
             std::u16string(260, u'N'));
    // This value reads as two more letters "A". They would show up behind the 260 "N" if the name
    // were read too far.
    event.ref().SetEventWord(0x00410041);
    EXPECT_EQ(Format(FormatObjectName, FieldOf(event, kDetail)), std::string(260, 'N'));
    using File = wire::FileHandleLayout;
    wire::FileHandleRecord file;
    file.ref().SetObjectType(8);
    file.ref().SetTypeTag(wire::kTagFile);
    PutUnits(file.ref().mutable_data() + File::FileName.offset, std::u16string(64, u'F'));
    // Puts two units directly behind the 64 that fill the file name, to reveal a read past its
    // end.
    PutUnits(file.ref().mutable_data() + File::FileName.offset + File::FileName.size(), u"XX");
    EXPECT_EQ(Format(FormatObjectName, FieldOf(file, kDetail)), std::string(64, 'F'));
    wire::OpenDeviceOs5HandleRecord device;
    device.ref().SetObjectType(3);
    device.ref().SetTypeTag(wire::kTagOpenDevice);
    PutUnits(device.ref().mutable_data() + wire::OpenDeviceOs5HandleLayout::DeviceNames.offset,
             std::u16string(260, u'P'));
    device.ref().SetDeviceName(u"DEV1:");
    // The prefix has to stop after its 260 units and not run on into other text of the record,
    // such as "DEV1:".
    EXPECT_EQ(Format(FormatHandleDescription, FieldOf(device, kDetail), 5),
              "Prefix: " + std::string(260, 'P'));
    EXPECT_EQ(Format(FormatObjectName, FieldOf(device, kDetail)), "DEV1:");
}

TEST(Formatters, FlagWords) {
    EXPECT_EQ(Format(FormatHeapFlags, Record().Field(0)), "");
    // Each set bit adds its word, joined by "|": 3 is bits 1 and 2. The spaces after some words
    // are part of the expected text. 0x1F sets five bits and gives five words, and zero gives an
    // empty cell.
    EXPECT_EQ(Format(FormatHeapFlags, Record().U32(0, 3).Field(0)), "Fixed|Free ");
    EXPECT_EQ(Format(FormatHeapFlags, Record().U32(0, 0x1F).Field(0)),
              "Fixed|Free |Moveable |Decommit |Big Block");
    EXPECT_EQ(Format(FormatWindowStyle, Record().Field(0)), "");
    // One bit can produce two words, because both CHILD and CHILDWINDOW stand for it. The extended
    // style 0x8 below likewise brings up two words.
    EXPECT_EQ(Format(FormatWindowStyle, Record().U32(0, 0x40000000).Field(0)), "CHILD|CHILDWINDOW");
    EXPECT_EQ(Format(FormatWindowStatus, Record().U32(0, 5).Field(0)), "Visible|Unicode");
    EXPECT_EQ(Format(FormatWindowExStyle, Record().U32(0, 0x8).Field(0)), "PALETTEWINDOW|TOPMOST");
}

TEST(Formatters, WindowHandleIsIndentedByLevel) {
    constexpr auto kHandle = wire::WindowLayout::WindowHandle;
    wire::WindowRecord window;
    window.ref().SetWindowHandle(0x1A);
    EXPECT_EQ(Format(FormatIndentedHandle, FieldOf(window, kHandle)), "0x0000001A");
    // Three spaces per level: level 2 gives six, and the zero level of the new record gave none.
    window.ref().SetTreeLevel(2);
    EXPECT_EQ(Format(FormatIndentedHandle, FieldOf(window, kHandle)), "      0x0000001A");
}

TEST(Formatters, MemoryRegions) {
    using Memory = wire::MemoryLayout;
    // One reach covers everything from the region to the description, so the region formatters can
    // all be given the same field.
    const ColumnField columns = Fields(Memory::Region, Memory::Description);
    // Views the region bytes as a summary. Sub-blocks use the same bytes through RegionBlockRef,
    // so a record should be filled through one of the two.
    const auto summary = [](wire::MemoryRecord& record) {
        return wire::RegionSummaryRef(record.ref().mutable_data() + Memory::Region.offset);
    };
    wire::MemoryRecord region;
    summary(region).SetAllocationBase(0x00010000);
    // 0x204 combines read-write (4) with no-cache (0x200), which appear as "RW" and "N".
    summary(region).SetAllocationProtect(0x204);
    summary(region).SetRegionSize(0x3000);
    summary(region).SetRegionType(0x20000);
    // The block count and the page count differ on purpose, so that mixing up the two columns
    // would fail.
    summary(region).SetBlockCount(3);
    region.ref().SetPageCount(2);
    region.ref().SetDescription(u"Stack");
    const FieldRef r = FieldOf(region, columns);
    EXPECT_EQ(Format(FormatRegionBase, r), "0x00010000");
    EXPECT_EQ(Format(FormatRegionType, r), "Private");
    EXPECT_EQ(Format(FormatRegionSize, r), "0x3000");
    EXPECT_EQ(Format(FormatRegionBlocks, r), "3");
    EXPECT_EQ(Format(FormatRegionPfns, r), "2");
    EXPECT_EQ(Format(FormatProtection, r), "-RW- -N-");
    EXPECT_EQ(Format(FormatRegionDescription, r), "Stack");
    wire::MemoryRecord sub;
    wire::RegionBlockRef block(sub.ref().mutable_data() + Memory::Region.offset);
    // The low bit is set here but absent from the expected base 0x00011000. A block's base is also
    // indented by two spaces, and its block count stays empty.
    block.SetBlockBase(0x00011001);
    block.SetProtect(4);
    block.SetBlockType(0x2000);
    EXPECT_EQ(Format(FormatRegionBase, FieldOf(sub, columns)), "  0x00011000");
    EXPECT_EQ(Format(FormatRegionBlocks, FieldOf(sub, columns)), "");
    EXPECT_EQ(Format(FormatProtection, FieldOf(sub, columns)), "-RW- ---"); // reserved shows it
    wire::MemoryRecord free;
    // 0x10000 marks free memory, whose protection cell stays empty even though a protection value
    // is present.
    summary(free).SetRegionType(0x10000);
    summary(free).SetAllocationProtect(1);
    EXPECT_EQ(Format(FormatProtection, FieldOf(free, columns)), "");
    wire::MemoryRecord unknown;
    summary(unknown).SetRegionType(5);
    EXPECT_EQ(Format(FormatRegionType, FieldOf(unknown, columns)), "Unknown");
}

TEST(Comparators, OrderAsTheColumnsSort) {
    // Read as signed, 0x80000000 would be negative and sort before 1; the expected order shows an
    // unsigned comparison.
    EXPECT_LT(CompareUnsigned32(Record().U32(0, 1).Field(0), Record().U32(0, 0x80000000).Field(0)),
              0);
    EXPECT_GT(CompareUnsigned32Reversed(Record().U32(0, 1).Field(0), Record().U32(0, 2).Field(0)),
              0);
    // The second word is the high half, so 1 against 2 decides even though the low halves, 9 and
    // 1, point the other way.
    EXPECT_LT(CompareUnsigned64(Record().U32(0, 9).U32(4, 1).Field(0, 8),
                                Record().U32(0, 1).U32(4, 2).Field(0, 8)),
              0);
    // Returns the difference of the sums, 15 - 5 = 10, not just -1, 0 or 1. Callers should rely on
    // the sign alone.
    EXPECT_EQ(CompareTotalTime(Record().U32(0, 10).U32(4, 5).Field(0, 8),
                               Record().U32(0, 3).U32(4, 2).Field(0, 8)),
              10);
    // A text that is the beginning of another sorts before it. In the next check case matters: 'b'
    // (0x62) comes after 'B' (0x42).
    EXPECT_LT(
        CompareText(Record().Text(0, u"ab").Field(0, 520), Record().Text(0, u"abc").Field(0, 520)),
        0);
    EXPECT_GT(
        CompareText(Record().Text(0, u"b").Field(0, 520), Record().Text(0, u"B").Field(0, 520)), 0);
    EXPECT_EQ(CompareNone(Record().U32(0, 1).Field(0), Record().Field(0)), 0);
}

TEST(Formatters, LocalTimeWritesCalendarFieldsAndRefusesImpossibleTimes) {
    // Local time depends on the process's zone, so it is set to UTC and tzset makes the C library
    // take it up. The setting stays in force for tests that run later in the same process.
    setenv("TZ", "UTC", 1);
    tzset();
    // 2024-03-05 06:07:08.009 as a file time.
    const uint64_t t = (1709618828ull + 11644473600ull) * 10000000ull + 90000;
    constexpr auto kCreation = wire::ThreadCommonLayout::CreationTime;
    wire::ThreadCommonRecord thread;
    // File times count 100 ns steps from 1601. 1709618828 is the time in seconds since 1970,
    // 11644473600 the seconds between 1601 and 1970, and the added 90000 steps are the 9 ms at the
    // end of the text.
    thread.ref().SetCreationTime(t);
    EXPECT_EQ(Format(FormatLocalTime, FieldOf(thread, kCreation)), "2024/03/05 06:07:08.009");
    wire::ThreadCommonRecord impossible;
    // The largest 64-bit value is no usable file time, and the cell must stay empty rather than
    // show a made-up date.
    impossible.ref().SetCreationTime(0xFFFFFFFFFFFFFFFFull);
    EXPECT_EQ(Format(FormatLocalTime, FieldOf(impossible, kCreation)), "");
}

} // namespace
} // namespace kinglet::lists
