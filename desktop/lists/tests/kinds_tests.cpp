#include "fake_list_control.h"
#include "scripted_link.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <kinglet/lists/column_catalogues.h>
#include <kinglet/lists/handle_kind.h>
#include <kinglet/lists/heap_kind.h>
#include <kinglet/lists/memory_kind.h>
#include <kinglet/lists/module_kind.h>
#include <kinglet/lists/process_kind.h>
#include <kinglet/lists/record_bytes.h>
#include <kinglet/lists/thread_kind.h>
#include <kinglet/lists/window_kind.h>
#include <kinglet/protocol/handle_record.h>
#include <kinglet/protocol/heap_record.h>
#include <kinglet/protocol/memory_records.h>
#include <kinglet/protocol/module_record.h>
#include <kinglet/protocol/process_record.h>
#include <kinglet/protocol/thread_record.h>
#include <kinglet/protocol/window_record.h>
#include <span>

namespace kinglet::lists {
namespace {

using testing::Build;
using testing::FakeListControl;
using testing::ScriptedEnvironment;
namespace wire = protocol;

// busy and sample are the two counters the CPU column compares between refreshes, so a test that
// wants a figure must raise both. Fields not set here stay zero.
std::vector<uint8_t> Process(uint32_t pid, uint32_t busy, uint32_t sample, uint8_t slot) {
    return Build<wire::ProcessRecord>([&](wire::ProcessRef& r) {
        r.SetEntrySize(wire::kProcessEntrySize);
        r.SetProcessId(pid);
        r.SetCpuTimeMs(busy);
        r.SetDetailTickMs(sample);
        r.SetSlotNumber(slot);
    });
}

// Searches the shown columns by name because GetCellText takes a position in the current layout,
// not a column id. A column that is not shown gives a marker text, so the comparison in the test
// fails instead of reading a wrong cell.
std::u16string Cell(CListKind& kind, int row, const char16_t* column) {
    const auto& shown = kind.Shown();
    for (size_t i = 0; i < shown.size(); ++i) {
        if (kind.ColumnById(shown[i])->name == column) {
            return std::u16string(kind.GetCellText(row, static_cast<int>(i)));
        }
    }
    return u"<no column>";
}

TEST(CpuPercent, ProcessAndThreadFigures) {
    // 150 - 100 = 50 ms busy over 2000 - 1000 = 1000 ms elapsed gives 5 percent.
    EXPECT_EQ(ProcessCpuPercent(100, 1000, 150, 2000), 5u);
    EXPECT_EQ(ProcessCpuPercent(100, 1000, 100, 2000), std::nullopt); // no new busy time
    EXPECT_EQ(ProcessCpuPercent(100, 1000, 150, 1000), std::nullopt); // same sample
    // Both thread times count: (30 - 10) + (40 - 10) = 50 ms over 1000 - 500 = 500 ms gives 10
    // percent. In the next line the sample time stays at 500, so there is no elapsed time to
    // divide by and no figure.
    EXPECT_EQ(ThreadCpuPercent(10, 10, 500, 30, 40, 1000), 10u);
    EXPECT_EQ(ThreadCpuPercent(10, 10, 500, 30, 40, 500), std::nullopt);
}

TEST(ProcessKind, DefaultLayoutSortsBySlotAndCpuMovesBetweenRefreshes) {
    ScriptedEnvironment env;
    CProcessKind kind(env);
    FakeListControl list;
    // The length matters as well as the zeros: the link reports a failure if the kind reads a
    // record of any size other than 1156 bytes.
    const std::vector<uint8_t> end(1156, 0);
    // Slot 3 is sent before slot 1, so finding slot 1 in row 0 below proves that the kind sorted
    // the rows and did not keep the order of arrival.
    env.link.Script({Process(0x200, 100, 1000, 3), Process(0x100, 0, 1000, 1)}, end);
    kind.Attach(&list);
    EXPECT_EQ(kind.Shown().size(), 13u);
    EXPECT_EQ(list.columns[0].name, u"Process");
    EXPECT_EQ(list.columns[3].name, u"Slot");
    EXPECT_EQ(list.columns[3].arrow, SortArrow::Up);
    EXPECT_EQ(Cell(kind, 0, u"Slot"), u"1");
    EXPECT_EQ(Cell(kind, 0, u"CPU"), u"00");
    env.link.Script({Process(0x200, 300, 3000, 3), Process(0x100, 0, 3000, 1)}, end);
    kind.Refresh();
    EXPECT_EQ(Cell(kind, 1, u"CPU"), u"10"); // 200 ms busy over 2000 ms
    EXPECT_EQ(env.link.requests.back(), (std::pair<uint32_t, uint32_t>{0x00020001, 0}));
}

TEST(ProcessKind, RomProcessesAreNotHighlightedByOsVersion) {
    ScriptedEnvironment env;
    env.link.osMajor = 4;
    CProcessKind kind(env);
    FakeListControl list;
    auto rom = Build<wire::ProcessRecord>([](wire::ProcessRef& r) {
        r.SetEntrySize(wire::kProcessEntrySize);
        r.SetProcessId(1);
        // Apart from id and slot, this type is the only field in which the two records differ,
        // which ties the different highlights to 3 here and 2 below.
        r.SetImageFileType(3);
    });
    auto ram = Build<wire::ProcessRecord>([](wire::ProcessRef& r) {
        r.SetEntrySize(wire::kProcessEntrySize);
        r.SetProcessId(2);
        r.SetSlotNumber(1);
        r.SetImageFileType(2);
    });
    env.link.Script({rom, ram}, std::vector<uint8_t>(1156, 0));
    kind.Attach(&list);
    EXPECT_FALSE(kind.RowHighlight(0).has_value()); // slot 0: the ROM one
    EXPECT_TRUE(kind.RowHighlight(1).has_value());
}

TEST(ThreadKind, RecordSizeAndColumnsFollowTheProcessor) {
    ScriptedEnvironment env;
    CThreadKind kind(env);
    FakeListControl list;
    // The scripted link reports architecture 5 unless told otherwise, so the kind has to read ARM
    // records here.
    env.link.Script({Build<wire::ThreadArmRecord>([](wire::ThreadArmRef& r) {
                        r.SetEntrySize(36);
                        r.SetThreadId(7);
                        r.SetIsMainThread(1);
                    })},
                    std::vector<uint8_t>(688, 0));
    kind.Attach(&list);
    ASSERT_EQ(list.RowCount(), 1);
    EXPECT_TRUE(kind.RowHighlight(0).has_value()); // main thread
    EXPECT_EQ(kind.PrimaryColumns().size(), 41u);
    // The kind must now read the x86 layout. The end record grows from 688 to 824 bytes, so a kind
    // still reading ARM-sized records would fail the link's size check.
    env.link.architecture = 0;
    env.link.Script({Build<wire::ThreadX86Record>([](wire::ThreadX86Ref& r) {
                        r.SetEntrySize(36);
                        r.SetThreadId(7);
                        r.SetEip(0x401000);
                    })},
                    std::vector<uint8_t>(824, 0));
    // Attaching again, even with no list control, makes the kind follow the new processor: its
    // column count goes from 41 to 48.
    kind.Attach(nullptr);
    EXPECT_EQ(kind.PrimaryColumns().size(), 48u);
    EXPECT_EQ(kind.ColumnById(43)->name, u"Eip");
    // Shown gives access to the kind's own layout, so the id is added in place, and RebuildHeader
    // is called after the edit. Cell can then find the column by its name.
    kind.Shown().push_back(43);
    kind.RebuildHeader();
    EXPECT_EQ(Cell(kind, 0, u"Eip"), u"0x401000");
}

TEST(ModuleKind, RelocatedModulesAreYellow) {
    ScriptedEnvironment env;
    CModuleKind kind(env);
    FakeListControl list;
    // A module counts as relocated when its load address differs from its preferred base, so these
    // two addresses are all that the cases below vary.
    const auto module = [](uint32_t loadAddress, uint32_t preferredBase) {
        return Build<wire::ModuleRecord>([&](wire::ModuleRef& r) {
            r.SetEntrySize(wire::kModuleEntrySize);
            r.SetLoadAddress(loadAddress);
            r.SetPreferredBase(preferredBase);
        });
    };
    auto moved = module(0x10000, 0x20000);
    auto home = module(0x30000, 0x30000);
    env.link.Script({moved, home}, std::vector<uint8_t>(1636, 0));
    kind.Attach(&list);
    const auto colour = kind.RowHighlight(0);
    ASSERT_TRUE(colour.has_value());
    // Yellow has no blue part; red and green are not checked.
    EXPECT_EQ(colour->blue, 0);
    EXPECT_FALSE(kind.RowHighlight(1).has_value());
}

TEST(MemoryKind, EndsAtTheMapMarkerAndAsksForTheWholeSpaceWhenGlobal) {
    ScriptedEnvironment env;
    env.viewGlobalMemory = true;
    CMemoryKind kind(env);
    FakeListControl list;
    // The region summary is nested inside the memory record. This view points into the record's
    // own bytes, so setting a field through it changes the record being built.
    const auto summary = [](wire::MemoryRef& r) {
        return wire::RegionSummaryRef(r.mutable_data() + wire::MemoryLayout::Region.offset);
    };
    auto region = Build<wire::MemoryRecord>([&](wire::MemoryRef& r) {
        summary(r).SetAllocationBase(0x10000);
        summary(r).SetRegionType(0x20000);
    });
    // base 0: stored, never shown
    auto zeroBase =
        Build<wire::MemoryRecord>([&](wire::MemoryRef& r) { summary(r).SetRegionType(0x10000); });
    // The end record carries a region size of 99, so it is not all zeros. It must still end the
    // list without being stored or shown, which the counts of two stored records and one row
    // confirm.
    auto end = Build<wire::MemoryRecord>([&](wire::MemoryRef& r) {
        r.MakeEndOfList();
        summary(r).SetRegionSize(99);
    });
    env.link.Script({zeroBase, region}, end);
    kind.Attach(&list);
    // The parameter is the selected process id 0x42 with its lowest bit set for the global view,
    // giving 0x43.
    EXPECT_EQ(env.link.requests.back(), (std::pair<uint32_t, uint32_t>{0x00080001, 0x43}));
    EXPECT_EQ(list.RowCount(), 1);
    EXPECT_EQ(kind.Store().Count(), 2u);
    // An empty queue shows that the end record was read too and not left in the link for the next
    // request.
    EXPECT_TRUE(env.link.reply.empty());
}

TEST(HeapKind, BlocksOfAnotherProcessAreDroppedBeforeTheFetch) {
    ScriptedEnvironment env;
    CHeapKind kind(env);
    FakeListControl list;
    env.link.Script({Build<wire::HeapBlockRecord>([](wire::HeapBlockRef& r) {
                        r.SetEntrySize(wire::HeapBlockLayout::kSize);
                        r.SetBlockAddress(0x5000);
                        r.SetProcessId(0x42);
                        r.SetFlags(2);
                    })},
                    std::vector<uint8_t>(36, 0));
    kind.Attach(&list);
    EXPECT_TRUE(kind.RowHighlight(0).has_value()); // a free block
    env.selectedProcess = 0x43;
    // With the link down no new records can arrive, so the empty store below can only come from
    // dropping the block of process 0x42 once 0x43 is selected.
    env.link.connected = false;
    kind.Refresh();
    EXPECT_TRUE(kind.Store().Empty());
    EXPECT_EQ(list.RowCount(), 0);
}

TEST(HandleKind, SecondRefreshAfterTheFirstFillRebuildsOnce) {
    ScriptedEnvironment env;
    CHandleKind kind(env);
    FakeListControl list;
    const auto handle = Build<wire::HandleRecord>([](wire::HandleRef& r) {
        r.SetRecordSize(wire::HandleLayout::kSize);
        r.SetHandleValue(0x1234);
    });
    const std::vector<uint8_t> end(1168, 0);
    env.link.Script({handle}, end);
    kind.Attach(&list);
    // Counting starts after the first fill, so the numbers below belong to the refreshes alone.
    list.ResetCounts();
    env.link.Script({handle}, end);
    kind.Refresh();
    // The same record comes back, yet this first refresh still clears the list and inserts its one
    // row again. The refresh after it gets identical data and must not touch the list.
    EXPECT_EQ(list.clears, 1);
    EXPECT_EQ(list.inserts, 1);
    list.ResetCounts();
    env.link.Script({handle}, end);
    kind.Refresh();
    EXPECT_EQ(list.clears + list.inserts + list.deletes, 0);
    EXPECT_EQ(kind.OnCommand(32788), 1);
}

// level sets both the tree depth and the top-level flag, but parent is passed separately, so the
// caller has to keep the two consistent.
std::vector<uint8_t> Window(uint32_t handle, uint32_t parent, uint32_t level) {
    return Build<wire::WindowRecord>([&](wire::WindowRef& r) {
        r.SetRecordSize(wire::WindowLayout::kSize);
        r.SetWindowHandle(handle);
        r.SetParentWindow(parent);
        r.SetIsTopLevel(level == 0 ? 1 : 0);
        r.SetTreeLevel(static_cast<int32_t>(level));
    });
}

TEST(WindowKind, ExpandAndCollapseSurviveRefreshes) {
    ScriptedEnvironment env;
    CWindowKind kind(env);
    FakeListControl list;
    // The windows come in depth-first order: 0x10 holds 0x11, which holds 0x12, and 0x20 stands
    // alone.
    const std::vector<std::vector<uint8_t>> tree = {Window(0x10, 0, 0), Window(0x11, 0x10, 1),
                                                    Window(0x12, 0x11, 2), Window(0x20, 0, 0)};
    const std::vector<uint8_t> end(1152, 0);
    env.link.Script(tree, end);
    kind.Attach(&list);
    ASSERT_EQ(list.RowCount(), 2); // only the top-level windows
    list.SetRowSelected(0, true);
    kind.OnDoubleClick(0); // expand 0x10
    ASSERT_EQ(list.RowCount(), 3);
    EXPECT_EQ(wire::WindowView(kind.RecordOfRow(1)).WindowHandle(), 0x11u);
    // A child at level 1 is indented by three spaces in front of its handle.
    EXPECT_EQ(Cell(kind, 1, u"Handle"), u"   0x00000011");
    list.SetRowSelected(1, true);
    kind.OnDoubleClick(1); // expand 0x11
    EXPECT_EQ(list.RowCount(), 4);
    env.link.Script(tree, end); // the device sends the children as hidden again
    kind.Refresh();
    EXPECT_EQ(list.RowCount(), 4);
    list.SetRowSelected(0, true);
    kind.OnDoubleClick(0); // collapse 0x10: its grandchild goes too
    EXPECT_EQ(list.RowCount(), 2);
    env.link.Script(tree, end);
    kind.Refresh();
    // The device sent the whole tree again, but 0x10 was collapsed by the user, so only 0x10 and
    // 0x20 remain.
    EXPECT_EQ(list.RowCount(), 2);
    list.SetRowSelected(0, true);
    kind.OnDoubleClick(0); // expand again: the grandchild stays collapsed
    EXPECT_EQ(list.RowCount(), 3);
}

// Expanding a window under a filter shows only the children that pass it.
TEST(WindowKind, AnExpandUnderAFilterShowsOnlyTheChildrenThatPassIt) {
    ScriptedEnvironment env;
    CWindowKind kind(env);
    FakeListControl list;
    const std::vector<std::vector<uint8_t>> tree = {Window(0x10, 0, 0), Window(0x11, 0x10, 1),
                                                    Window(0x21, 0x10, 1)};
    const std::vector<uint8_t> end(1152, 0);
    env.link.Script(tree, end);
    kind.Attach(&list);
    kind.SetFilter(u"0000001"); // 0x10 and 0x11, not 0x21
    ASSERT_EQ(list.RowCount(), 1);
    list.SetRowSelected(0, true);
    kind.OnDoubleClick(0);
    ASSERT_EQ(list.RowCount(), 2);
    EXPECT_EQ(wire::WindowView(kind.RecordOfRow(1)).WindowHandle(), 0x11u);
    env.link.Script(tree, end);
    kind.Refresh();
    EXPECT_EQ(list.RowCount(), 2);
    kind.SetFilter(u""); // the hidden child is expanded: it gets its row now
    EXPECT_EQ(list.RowCount(), 3);
}

// A column's value starts at a field of its kind's layout and ends where a
// field ends, so that no column reads bytes its record does not declare.
template <class Layout> void ExpectColumnsAreFields(const CColumnSet* set) {
    // An assertion that fails here leaves only this helper, so the caller goes on to check the
    // other catalogues.
    ASSERT_NE(set, nullptr);
    ASSERT_FALSE(set->GetColumns().empty());
    const std::span<const protocol::FieldInfo> fields = Layout::kFields;
    for (const ColumnDesc& column : set->GetColumns()) {
        // The wide name is narrowed character by character, for the failure messages only.
        const std::string name(column.name.begin(), column.name.end());
        // Start and end are looked up separately, so a column may span several neighbouring
        // fields: with fields at 8 and 12 of four bytes each, a column at 8 of size 8 passes.
        const auto starts = std::find_if(fields.begin(), fields.end(), [&](const auto& field) {
            return field.offset == column.offset;
        });
        const auto ends = std::find_if(fields.begin(), fields.end(), [&](const auto& field) {
            return field.offset + field.size == column.offset + column.size;
        });
        EXPECT_NE(starts, fields.end()) << name << " starts at no field";
        EXPECT_NE(ends, fields.end()) << name << " ends at no field's end";
        EXPECT_LE(column.offset + column.size, Layout::kSize) << name;
    }
}

TEST(Catalogues, EveryColumnIsAFieldOfItsKindsLayoutAndDefaultLayouts) {
    ExpectColumnsAreFields<protocol::ProcessLayout>(&ProcessColumnSet());
    // 5 and 0 are the architecture numbers the thread test scripts for ARM and x86; a number
    // without a catalogue, such as 3, gives null.
    ExpectColumnsAreFields<protocol::ThreadArmLayout>(ThreadColumnSet(5));
    ExpectColumnsAreFields<protocol::ThreadX86Layout>(ThreadColumnSet(0));
    EXPECT_EQ(ThreadColumnSet(3), nullptr);
    ExpectColumnsAreFields<protocol::ModuleLayout>(&ModuleColumnSet());
    ExpectColumnsAreFields<protocol::HandleLayout>(&HandleColumnSet());
    ExpectColumnsAreFields<protocol::WindowLayout>(&WindowColumnSet());
    ExpectColumnsAreFields<protocol::HeapBlockLayout>(&HeapColumnSet());
    ExpectColumnsAreFields<protocol::MemoryLayout>(&MemoryColumnSet());
    std::vector<int32_t> shown;
    ProcessColumnSet().AddDefaultColumns(shown);
    // The order counts, not just the ids. Id 11 is at position 3, where the process test finds the
    // Slot column with the sort arrow, and it is also the default sort column.
    EXPECT_EQ(shown, (std::vector<int32_t>{1, 0, 19, 11, 3, 4, 16, 17, 25, 32, 34, 22, 23}));
    EXPECT_EQ(ProcessColumnSet().GetDefaultSortColumn(), 11);
    shown.clear();
    HandleColumnSet().AddDefaultColumns(shown);
    EXPECT_EQ(shown, (std::vector<int32_t>{0, 4, 1, 5, 2, 3, 7, 8, 6}));
}

} // namespace
} // namespace kinglet::lists
