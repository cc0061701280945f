// Record sizes and the field offsets the agent, the helper and the desktop rely
// on, checked against the wire layout rather than against each other.
#include "kinglet/protocol/protocol.h"

#include <gtest/gtest.h>
#include <string_view>

namespace kinglet::protocol {
namespace {

// Pairs the size a layout declares with the size typed in by hand from the wire format; record
// only labels a failure.
struct SizeCase {
    std::string_view record;
    uint32_t size;
    uint32_t expected;
};

// The expected numbers are literals on purpose: computing them from the layouts would let a
// changed field pass unnoticed. They can be checked against the offsets in the next test, where
// the last field often ends the record: a process record is 636 + 520 = 1156 bytes, an x86 thread
// record 820 + 4 = 824.
TEST(RecordLayout, EveryRecordHasItsWireSize) {
    const SizeCase cases[] = {
        {"process", ProcessLayout::kSize, 1156},
        {"module user", ModuleUserLayout::kSize, 564},
        {"thread ARM", ThreadArmLayout::kSize, 688},
        {"thread x86", ThreadX86Layout::kSize, 824},
        {"module", ModuleLayout::kSize, 1636},
        {"handle", HandleLayout::kSize, 1168},
        {"window", WindowLayout::kSize, 1152},
        {"heap block", HeapBlockLayout::kSize, 36},
        {"call frame", CallFrameLayout::kSize, 28},
        {"region summary", RegionSummaryLayout::kSize, 28},
        {"region block", RegionBlockLayout::kSize, 28},
        {"memory", MemoryLayout::kSize, 552},
        {"module info", ModuleInfoLayout::kSize, 560},
        {"module name", ModuleNameLayout::kSize, 520},
        {"file info", FileInfoLayout::kSize, 32},
        {"find", FindLayout::kSize, 560},
        {"device info", DeviceInfoLayout::kSize, 888},
        {"board variables", BoardVariablesLayout::kSize, 320},
        {"debug zone", DebugZoneLayout::kSize, 1092},
        {"input event", InputEventLayout::kSize, 28},
        {"request header", RequestHeader::kSize, 12},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.size, c.expected) << c.record;
    }
}

// One field to look up by name in a layout's field table, with the offset and size in bytes it
// must have there.
struct OffsetCase {
    std::span<const FieldInfo> fields;
    std::string_view field;
    uint32_t offset;
    uint32_t size;
};

// Offsets that other components read by number (list columns, helper
// writers, the emulator's fixtures).
TEST(RecordLayout, FieldsSitAtTheirWireOffsets) {
    // Sizes are in bytes, so a text of 260 units takes 520. Neighbours can be checked by adding
    // up: StartModule in a thread record runs from 100 to 620, where the ARM registers begin with
    // Psr. Handle details reuse the same bytes for different fields, such as FileName at 36 and
    // EventName at 40, so a name has to be looked up in the table of its own layout.
    const OffsetCase cases[] = {
        {ProcessLayout::kFields, "ProcessId", 8, 4},
        {ProcessLayout::kFields, "BasePriority", 28, 4},
        {ProcessLayout::kFields, "ExeFile", 36, 520},
        {ProcessLayout::kFields, "AccessKey", 560, 4},
        {ProcessLayout::kFields, "SlotNumber", 564, 1},
        {ProcessLayout::kFields, "TrustLevel", 567, 1},
        {ProcessLayout::kFields, "CpuTimeMs", 584, 4},
        {ProcessLayout::kFields, "CpuPercent", 592, 4},
        {ProcessLayout::kFields, "SectionCount", 604, 2},
        {ProcessLayout::kFields, "ImageTimeStamp", 628, 4},
        {ProcessLayout::kFields, "PagingMode", 634, 2},
        {ProcessLayout::kFields, "PathArea", 636, 520},
        {ThreadArmLayout::kFields, "ThreadId", 8, 4},
        {ThreadArmLayout::kFields, "InKernelMode", 39, 1},
        {ThreadArmLayout::kFields, "StartAddress", 68, 4},
        {ThreadArmLayout::kFields, "CreationTime", 88, 8},
        {ThreadArmLayout::kFields, "StartModule", 100, 520},
        {ThreadArmLayout::kFields, "Psr", 620, 4},
        {ThreadArmLayout::kFields, "R12", 672, 4},
        {ThreadArmLayout::kFields, "Pc", 684, 4},
        {ThreadX86Layout::kFields, "Dr7", 644, 4},
        {ThreadX86Layout::kFields, "FloatSave", 648, 112},
        {ThreadX86Layout::kFields, "SegGs", 760, 4},
        {ThreadX86Layout::kFields, "Eax", 796, 4},
        {ThreadX86Layout::kFields, "Eip", 804, 4},
        {ThreadX86Layout::kFields, "SegSs", 820, 4},
        {ModuleLayout::kFields, "ModuleName", 32, 520},
        {ModuleLayout::kFields, "ExePath", 552, 520},
        {ModuleLayout::kFields, "Flags", 1072, 4},
        {ModuleLayout::kFields, "EntryPoint", 1080, 4},
        {ModuleLayout::kFields, "FileType", 1112, 1},
        {ModuleLayout::kFields, "FullPath", 1116, 518},
        {HandleLayout::kFields, "ObjectType", 20, 4},
        {HandleLayout::kFields, "TypeTag", 24, 4},
        {HandleLayout::kFields, "ExtraInfo", 32, 4},
        {EventHandleLayout::kFields, "EventName", 40, 520},
        {EventHandleLayout::kFields, "EventWord", 560, 4},
        {MutexHandleLayout::kFields, "LockCount", 38, 2},
        {MutexHandleLayout::kFields, "MutexName", 44, 520},
        {SemaphoreHandleLayout::kFields, "SemaphoreName", 48, 520},
        {FileMappingHandleLayout::kFields, "MappingName", 60, 520},
        {FileMappingHandleLayout::kFields, "MappingWord6", 580, 4},
        {OpenDeviceOs5HandleLayout::kFields, "DeviceNames", 128, 520},
        {OpenDeviceOs5HandleLayout::kFields, "DeviceName", 648, 518},
        {OpenDeviceOs4HandleLayout::kFields, "DevicePrefix", 116, 6},
        {FileHandleLayout::kFields, "FileName", 36, 128},
        {WindowLayout::kFields, "WindowText", 12, 512},
        {WindowLayout::kFields, "WindowProc", 524, 4},
        {WindowLayout::kFields, "WindowLeft", 548, 4},
        {WindowLayout::kFields, "ClientLeft", 564, 4},
        {WindowLayout::kFields, "Status", 580, 4},
        {WindowLayout::kFields, "ClassName", 584, 512},
        {WindowLayout::kFields, "ClassStyle", 1100, 4},
        {WindowLayout::kFields, "ClassIcon", 1116, 4},
        {WindowLayout::kFields, "ParentWindow", 1140, 4},
        {WindowLayout::kFields, "TreeLevel", 1148, 4},
        {HeapBlockLayout::kFields, "Flags", 16, 4},
        {HeapBlockLayout::kFields, "HeapId", 32, 4},
        {CallFrameLayout::kFields, "CurrentProcess", 8, 4},
        {CallFrameLayout::kFields, "Param3", 24, 4},
        {RegionSummaryLayout::kFields, "IsThreadStack", 24, 4},
        {RegionBlockLayout::kFields, "BlockType", 12, 4},
        {MemoryLayout::kFields, "Description", 32, 520},
        {ModuleInfoLayout::kFields, "File", 8, 32},
        {ModuleInfoLayout::kFields, "FileName", 40, 520},
        {FileInfoLayout::kFields, "SizeHigh", 24, 4},
        {FindLayout::kFields, "ObjectStoreId", 36, 4},
        {FindLayout::kFields, "FullPath", 40, 520},
        {DeviceInfoLayout::kFields, "ProcessorRevision", 34, 2},
        {DeviceInfoLayout::kFields, "MajorVersion", 40, 4},
        {DeviceInfoLayout::kFields, "PlatformName", 56, 256},
        {DeviceInfoLayout::kFields, "AvailableVirtual", 340, 4},
        {DeviceInfoLayout::kFields, "ScreenWidth", 356, 4},
        {DeviceInfoLayout::kFields, "LanguageId", 372, 2},
        {DeviceInfoLayout::kFields, "OemInfo", 376, 256},
        {DeviceInfoLayout::kFields, "PlatformType", 632, 256},
        {BoardVariablesLayout::kFields, "SerialNumber", 52, 32},
        {BoardVariablesLayout::kFields, "KernelBuildDate", 180, 32},
        {BoardVariablesLayout::kFields, "Options", 248, 4},
        {BoardVariablesLayout::kFields, "Checksum", 316, 4},
        {DebugZoneLayout::kFields, "ZoneNames", 64, 1024},
        {DebugZoneLayout::kFields, "ZoneMask", 1088, 4},
        {MouseInputLayout::kFields, "Flags", 16, 4},
        {MouseInputLayout::kFields, "ExtraInfo", 24, 4},
        {KeyboardInputLayout::kFields, "ScanCode", 6, 2},
        {KeyboardInputLayout::kFields, "ExtraInfo", 16, 4},
    };
    for (const auto& c : cases) {
        const FieldInfo* field = FindField(c.fields, c.field);
        // ASSERT ends the test here because the next lines dereference the pointer. A misspelt or
        // renamed field therefore hides the results of the rows after it.
        ASSERT_NE(field, nullptr) << c.field;
        EXPECT_EQ(field->offset, c.offset) << c.field;
        EXPECT_EQ(field->size, c.size) << c.field;
    }
}

// The module-user entry is the tool-help part of a process record, so a view
// of either reads the same fields from the same bytes.
TEST(RecordLayout, ModuleUserEntryIsTheHeadOfAProcessRecord) {
    // Fields are compared by index, so the process table has to start with the same fields in the
    // same order. A field put in front of or between them in only one table fails here.
    for (std::size_t i = 0; i < std::size(ModuleUserLayout::kFields); ++i) {
        EXPECT_EQ(ModuleUserLayout::kFields[i].name, ProcessLayout::kFields[i].name);
        EXPECT_EQ(ModuleUserLayout::kFields[i].offset, ProcessLayout::kFields[i].offset);
    }
    // The shared head must end exactly where the process details start, with no gap. The module
    // user entry is 564 bytes long, and SlotNumber sits at 564 in the process record.
    const auto& last = ModuleUserLayout::kFields[std::size(ModuleUserLayout::kFields) - 1];
    EXPECT_EQ(last.offset + last.size, kProcessDetailOffset);
}

// Values with distinct bytes show the byte order. Thread id 0x11223344 is stored from offset 8 as
// 44 33 22 11, and priority -3 from offset 16 as FD FF FF FF, which also shows that the sign
// survives. Text is stored as 16-bit units, so the c at 100 is followed by a zero byte.
TEST(RecordLayout, AccessorsReadAndWriteLittleEndianAtTheirOffsets) {
    ThreadX86Record record;
    auto ref = record.ref();
    ref.SetThreadId(0x11223344);
    ref.SetBasePriority(-3);
    ref.SetCreationTime(0x0102030405060708ull);
    ref.SetEip(0xCAFEF00D);
    ref.SetStartModule(u"coredll.dll");

    const auto bytes = record.bytes();
    EXPECT_EQ(bytes[8], std::byte{0x44});
    EXPECT_EQ(bytes[11], std::byte{0x11});
    EXPECT_EQ(bytes[16], std::byte{0xFD});
    EXPECT_EQ(bytes[19], std::byte{0xFF});
    EXPECT_EQ(bytes[88], std::byte{0x08});
    EXPECT_EQ(bytes[95], std::byte{0x01});
    EXPECT_EQ(bytes[804], std::byte{0x0D});
    EXPECT_EQ(bytes[100], std::byte{'c'});
    EXPECT_EQ(bytes[101], std::byte{0});

    // A view over the shared part reads the same record.
    const ThreadCommonView common(bytes.data());
    // ThreadCommonView gets only a pointer and doesn't know which processor the record is for.
    // That works because the fields up to StartModule have the same offsets in both thread
    // layouts; Eip lies behind them and needs the x86 view.
    EXPECT_EQ(common.ThreadId(), 0x11223344u);
    EXPECT_EQ(common.BasePriority(), -3);
    EXPECT_EQ(common.CreationTime(), 0x0102030405060708ull);
    EXPECT_TRUE(common.StartModule() == u"coredll.dll");
    EXPECT_EQ(record.view().Eip(), 0xCAFEF00Du);
}

// The record starts one byte into the buffer, so its 32-bit fields can't count on a 4-byte
// boundary. BlockSize is at offset 12, where the low byte 0x78 has to appear.
TEST(RecordLayout, ViewsWorkOverUnalignedBytes) {
    std::array<uint8_t, 1 + HeapBlockLayout::kSize> buffer{};
    uint8_t* unaligned = buffer.data() + 1;
    HeapBlockRef(unaligned).SetBlockSize(0x12345678);
    EXPECT_EQ(unaligned[12], 0x78);
    EXPECT_EQ(HeapBlockView(unaligned).BlockSize(), 0x12345678u);
}

// A heap block record is 36 bytes, so 35 is the longest buffer that must be refused and 36 the
// shortest that must be accepted. ViewOf sees the length of the buffer, while a view built from a
// bare pointer has no length to check.
TEST(RecordLayout, CheckedViewRefusesShortBuffers) {
    std::array<std::byte, 35> tooShort{};
    EXPECT_FALSE(ViewOf<HeapBlockView>(tooShort).has_value());
    std::array<std::byte, 36> enough{};
    EXPECT_TRUE(ViewOf<HeapBlockView>(enough).has_value());
}

// The region record lies at offset 0 of the memory record, so a RegionBlockRef over the same bytes
// fills it in. Its block form takes 28 bytes and Description starts at 32, which is why writing
// the text afterwards leaves the region fields alone. BlockOf then reads them back through the
// memory view.
TEST(RecordLayout, MemoryRecordWrapsARegionRecord) {
    MemoryRecord record;
    RegionBlockRef(record.ref().mutable_data()).SetBlockBase(0x00011001);
    RegionBlockRef(record.ref().mutable_data()).SetBlockSize(0x3000);
    record.ref().SetDescription(u"Default Heap - shell.exe");
    const MemoryView view = record.view();
    EXPECT_TRUE(IsBlockRecord(view));
    EXPECT_EQ(BlockOf(view).BlockSize(), 0x3000u);
    EXPECT_TRUE(view.Description() == u"Default Heap - shell.exe");
}

// Each name takes 32 units, or 64 bytes, from offset 64 on. Zone 15 starts at 64 + 15 * 64 = 1024
// and ends at 1088, where ZoneMask begins. Testing the first and last index covers both ends of
// the block.
TEST(RecordLayout, DebugZoneNamesAreSixteenFieldsOfThirtyTwoUnits) {
    DebugZoneRecord record;
    SetZoneName(record.ref(), 0, u"Init");
    SetZoneName(record.ref(), 15, u"Error");
    EXPECT_TRUE(ZoneNameOf(record.view(), 0) == u"Init");
    EXPECT_TRUE(ZoneNameOf(record.view(), 15) == u"Error");
    EXPECT_EQ(record.bytes()[64 + 15 * 64], std::byte{'E'});
}

// The serial number has one byte per character in the 32 bytes from 52 to 83. Of the 40 characters
// given, 31 are kept and the NUL goes to byte 83. The field behind it is written first, so that an
// overrun would damage it and show up in the last check.
TEST(RecordLayout, SerialNumberKeepsThirtyOneCharactersAndANul) {
    BoardVariablesRecord record;
    record.ref().SetLoaderBuildTime(u"12:00:00"); // the field after must survive
    SetSerialNumber(record.ref(), std::string(40, 'S'));
    EXPECT_EQ(SerialNumberOf(record.view()), std::string(31, 'S'));
    EXPECT_EQ(record.bytes()[52 + 31], std::byte{0});
    EXPECT_TRUE(record.view().LoaderBuildTime() == u"12:00:00");
}

} // namespace
} // namespace kinglet::protocol
