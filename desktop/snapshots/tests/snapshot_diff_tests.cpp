// Comparing snapshots: objects added, removed and changed with their columns,
// and the processes ordered by growth with their deltas.
#include "snapshot_builder.h"

#include <gtest/gtest.h>
#include <kinglet/snapshots/snapshot_diff.h>
#include <kinglet/snapshots/snapshot_file.h>

namespace kinglet::snapshots {
namespace {

using testing::SmallDevice;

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

} // namespace
} // namespace kinglet::snapshots
