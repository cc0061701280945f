// The record layouts that cross into device programs and over the wire.
#include "ceapi/ceapi.h"

#include <cstddef>
#include <gtest/gtest.h>

namespace {

// An offset pins the size of everything before a field, so resizing, inserting or repadding an
// earlier one fails here: exeFile at 36 and memoryBase at 556 leave 520 bytes between the two
// starts.
TEST(CeapiLayouts, ToolhelpEntriesKeepTheirFieldOffsets) {
    EXPECT_EQ(offsetof(ceapi::ProcessEntry, exeFile), 36u);
    EXPECT_EQ(offsetof(ceapi::ProcessEntry, memoryBase), 556u);
    EXPECT_EQ(offsetof(ceapi::ModuleEntry, module), 28u);
    EXPECT_EQ(offsetof(ceapi::ModuleEntry, exePath), 552u);
    EXPECT_EQ(offsetof(ceapi::ModuleEntry, flags), 1072u);
    EXPECT_EQ(offsetof(ceapi::HeapEntry, heapId), 32u);
}

// fileName at 40 holds only while exactly 12 bytes separate it from the start of sizeHigh.
TEST(CeapiLayouts, FindDataAndZoneDescriptorMatchTheirRecords) {
    EXPECT_EQ(offsetof(ceapi::FindData, sizeHigh), 28u);
    EXPECT_EQ(offsetof(ceapi::FindData, fileName), 40u);
    EXPECT_EQ(offsetof(ceapi::DebugZoneInfo, zoneMask), 1088u);
    EXPECT_EQ(offsetof(ceapi::InputEvent, mouse), 4u);
}

} // namespace
