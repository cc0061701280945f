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
