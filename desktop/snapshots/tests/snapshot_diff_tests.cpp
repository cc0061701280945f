// Comparing snapshots: objects added, removed and changed with their columns,
// and the processes ordered by growth with their deltas.
#include "snapshot_builder.h"

#include <gtest/gtest.h>
#include <kinglet/snapshots/snapshot_diff.h>
#include <kinglet/snapshots/snapshot_file.h>

namespace kinglet::snapshots {
namespace {

using testing::SmallDevice;

const std::filesystem::path kFixtures = KINGLET_SNAPSHOT_FIXTURES;

DeviceSnapshot Fixture(const char* name) {
    std::string error;
    auto snapshot = LoadSnapshot(kFixtures / name, error);
    EXPECT_TRUE(snapshot) << error;
    return snapshot ? std::move(*snapshot) : DeviceSnapshot{};
}

const KindChanges* ChangesOf(const SnapshotDiff& diff, ObjectKind kind, uint32_t processId) {
    for (const KindChanges& changes : diff.changes) {
        if (changes.kind == kind && changes.processId == processId) {
            return &changes;
        }
    }
    return nullptr;
}

TEST(SnapshotDiff, TheLeakingProcessComesFirstWithItsDeltas) {
    const SnapshotDiff diff =
        DiffSnapshots(Fixture("leak-before.json"), Fixture("leak-after.json"));
    ASSERT_EQ(diff.growth.size(), 4u);
    const ProcessGrowth& leak = diff.growth[0];
    EXPECT_EQ(leak.name, "explorer.exe");
    EXPECT_FALSE(leak.added || leak.removed);
    EXPECT_EQ(leak.delta.heapBytes, 40 * 1024);
    EXPECT_EQ(leak.delta.heapBlocks, 40);
    EXPECT_EQ(leak.delta.handles, 2);
    EXPECT_EQ(leak.delta.handlesByType, (std::map<std::string, int64_t>{{"EVNT", 2}}));
    EXPECT_EQ(leak.delta.committedBytes, 0x10000);
    EXPECT_EQ(leak.delta.threads, 0);
    EXPECT_EQ(leak.delta.windows, 0);

    EXPECT_EQ(diff.growth[1].name, "gwes.exe");
    EXPECT_EQ(diff.growth[1].delta.heapBytes, 64);
    EXPECT_EQ(diff.growth[2].name, "pword.exe");
    EXPECT_EQ(diff.growth[2].GrowthBytes(), 0);
    EXPECT_EQ(diff.growth[3].name, "calc.exe");
    EXPECT_EQ(diff.growth[3].delta.heapBytes, -24);
    EXPECT_EQ(diff.growth[3].delta.heapBlocks, -1);

    const KindChanges* heaps = ChangesOf(diff, ObjectKind::Heaps, leak.processId);
    ASSERT_NE(heaps, nullptr);
    EXPECT_EQ(heaps->added.size(), 40u);
    EXPECT_TRUE(heaps->removed.empty() && heaps->changed.empty());
    const KindChanges* freed = ChangesOf(diff, ObjectKind::Heaps, diff.growth[3].processId);
    ASSERT_NE(freed, nullptr);
    ASSERT_EQ(freed->changed.size(), 1u);
    EXPECT_EQ(freed->changed[0].columns, std::vector<std::string>{"Flags"});
    EXPECT_EQ(ChangesOf(diff, ObjectKind::Processes, 0), nullptr) << "no process came or went";
}

TEST(SnapshotDiff, TheSameSnapshotTwiceHasNoChangesAndNoGrowth) {
    const DeviceSnapshot snapshot = SmallDevice();
    const SnapshotDiff diff = DiffSnapshots(snapshot, snapshot);
    EXPECT_TRUE(diff.changes.empty());
    ASSERT_EQ(diff.growth.size(), 2u);
    for (const ProcessGrowth& growth : diff.growth) {
        EXPECT_EQ(growth.GrowthBytes(), 0);
        EXPECT_EQ(growth.GrowthCount(), 0);
        EXPECT_TRUE(growth.delta.handlesByType.empty());
    }
}

// A started process follows the ones that lived through both snapshots, even
// when it is bigger than their growth; an ended one comes last.
TEST(SnapshotDiff, StartedAndEndedProcessesFollowTheGrowingOnes) {
    DeviceSnapshot before = SmallDevice();
    testing::AddProcess(before, 0x6005u, u"ended.exe");
    DeviceSnapshot after = SmallDevice();
    testing::AddHeapBlock(after.processes[1], 0x40000, 16, false);
    ProcessObjects& started = testing::AddProcess(after, 0x8007u, u"started.exe");
    testing::AddHeapBlock(started, 0x50000, 0x10000, false);
    testing::AddThread(started, 0x8107u, 251);

    const SnapshotDiff diff = DiffSnapshots(before, after);
    ASSERT_EQ(diff.growth.size(), 4u);
    EXPECT_EQ(diff.growth[0].name, "shell32.exe");
    EXPECT_EQ(diff.growth[0].delta.heapBytes, 16);
    EXPECT_EQ(diff.growth[1].name, "nk.exe");
    EXPECT_EQ(diff.growth[2].name, "started.exe");
    EXPECT_TRUE(diff.growth[2].added);
    EXPECT_EQ(diff.growth[2].delta.heapBytes, 0x10000);
    EXPECT_EQ(diff.growth[2].delta.threads, 1);
    EXPECT_EQ(diff.growth[3].name, "ended.exe");
    EXPECT_TRUE(diff.growth[3].removed);

    const KindChanges* processes = ChangesOf(diff, ObjectKind::Processes, 0);
    ASSERT_NE(processes, nullptr);
    EXPECT_EQ(processes->added, std::vector<uint32_t>{0x8007u});
    EXPECT_EQ(processes->removed, std::vector<uint32_t>{0x6005u});
}

} // namespace
} // namespace kinglet::snapshots

#include "list_cells.h"

#include <kinglet/snapshots/snapshot_comparison.h>

namespace kinglet::snapshots {
namespace {

// The lists of the later snapshot compared with the earlier one: the leaking
// process's new heap blocks are marked, the others not, and the process list
// has a delta column with each process's growth.
TEST(SnapshotComparison, MarksNewRowsAndShowsGrowthInTheProcessList) {
    const DeviceSnapshot before = Fixture("leak-before.json");
    const auto after = std::make_shared<const DeviceSnapshot>(Fixture("leak-after.json"));
    const CSnapshotComparison comparison(before, DiffSnapshots(before, *after));
    testing::SnapshotEnvironment environment(after);

    lists::CProcessKind processes(environment);
    lists::testing::FakeListControl processRows;
    processes.Attach(&processRows);
    processes.SetComparison(&comparison);
    ASSERT_EQ(processRows.columns.back().name, kDeltaColumnName);
    const int deltaColumn = processRows.ColumnCount() - 1;
    std::map<std::u16string, std::u16string> growth;
    for (int row = 0; row < processRows.RowCount(); ++row) {
        const std::u16string name(processes.GetCellText(row, 0));
        growth[name] = processes.GetCellText(row, deltaColumn);
        EXPECT_FALSE(processes.RowHighlight(row) && processes.RowHighlight(row)->green == 240)
            << "no process is new";
    }
    EXPECT_EQ(growth[u"explorer.exe"],
              u"heap +40960 B in +40 blocks, committed +65536 B, handles +2 (EVNT +2)");
    EXPECT_EQ(growth[u"pword.exe"], u"");
    EXPECT_EQ(growth[u"calc.exe"], u"heap -24 B in -1 blocks");

    const ProcessObjects* explorer = nullptr;
    for (const ProcessObjects& process : after->processes) {
        if (protocol::ProcessView(process.process.data()).ExeFile() == u"explorer.exe") {
            explorer = &process;
        }
    }
    ASSERT_NE(explorer, nullptr);
    environment.SelectProcess(explorer->ProcessId());
    lists::CHeapKind heaps(environment);
    lists::testing::FakeListControl heapRows;
    heaps.Attach(&heapRows);
    heaps.SetComparison(&comparison);
    EXPECT_EQ(heapRows.ColumnCount(), static_cast<int>(heaps.Shown().size()))
        << "the heap list has no delta column";
    int marked = 0;
    for (int row = 0; row < heapRows.RowCount(); ++row) {
        const auto colour = heaps.RowHighlight(row);
        marked += colour && colour->red == 200 && colour->green == 240 ? 1 : 0;
    }
    EXPECT_EQ(heapRows.RowCount(), static_cast<int>(explorer->Of(ObjectKind::Heaps).size()));
    EXPECT_EQ(marked, 40);
    heaps.SetComparison(nullptr);
    EXPECT_FALSE(heaps.RowHighlight(heapRows.RowCount() - 1).has_value() &&
                 heaps.RowHighlight(heapRows.RowCount() - 1)->green == 240);
}

} // namespace
} // namespace kinglet::snapshots
