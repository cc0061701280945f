// The comparison of two snapshots of a real emulated device whose profile
// lives and leaks (pword.exe's heap keeps one block in three): the leaking
// process is the first row of the growth order, with the heap deltas its own
// heap lists give, and the other pword.exe, which does nothing, has none.
#include "emulated_device.h"
#include "living_profile.h"

#include <chrono>
#include <gtest/gtest.h>
#include <kinglet/protocol/heap_record.h>
#include <kinglet/protocol/process_record.h>
#include <kinglet/snapshots/snapshot_capture.h>
#include <kinglet/snapshots/snapshot_diff.h>
#include <thread>

namespace kinglet::snapshots {
namespace {

using tools::testing::EmulatedDevice;

struct HeapInUse {
    int64_t blocks = 0;
    int64_t bytes = 0;
};

// The heap blocks of a process's heap list that are not free.
HeapInUse HeapInUseOf(const ProcessObjects& process) {
    HeapInUse used;
    for (const RecordBytes& record : process.Of(ObjectKind::Heaps)) {
        const protocol::HeapBlockView block(record.data());
        if ((block.Flags() & protocol::kHeapBlockFree) == 0) {
            ++used.blocks;
            used.bytes += block.BlockSize();
        }
    }
    return used;
}

DeviceSnapshot Take(EmulatedDevice& device) {
    std::string error;
    auto snapshot = CaptureSnapshot(device.ListLink(), error);
    EXPECT_TRUE(snapshot) << error;
    return snapshot ? std::move(*snapshot) : DeviceSnapshot{};
}

const ProcessGrowth* GrowthOf(const SnapshotDiff& diff, uint32_t processId) {
    for (const ProcessGrowth& growth : diff.growth) {
        if (growth.processId == processId) {
            return &growth;
        }
    }
    return nullptr;
}

TEST(LeakingDeviceSnapshots, TheLeakingProcessComesFirstWithTheGrowthOfItsHeapLists) {
    const tools::testing::ActivitySetting on("on");
    EmulatedDevice device;
    std::string error;
    ASSERT_TRUE(device.Connect(tools::testing::WriteLivingProfile(device.Folder() / "profile",
                                                                  "quillon-arm-5",
                                                                  tools::testing::kQuickActivity),
                               error))
        << error;
    // Once the activity has begun (pword.exe's heap at 0.1 s, a calculator
    // at 0.3 s), so that the leaking heap is in both snapshots.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const DeviceSnapshot before = Take(device);
    // A calculator lives at most 1.5 s: none is in both snapshots, and the
    // leak (about 6 blocks a second) outgrows the blocks briefly in use
    // (at most 6 of at most 64 bytes).
    std::this_thread::sleep_for(std::chrono::seconds(5));
    const DeviceSnapshot after = Take(device);
    ASSERT_FALSE(before.processes.empty());
    ASSERT_FALSE(after.processes.empty());

    // The activity leaks in the first pword.exe; the second one stays still.
    std::vector<uint32_t> pwords;
    for (const ProcessObjects& process : before.processes) {
        if (protocol::ProcessView(process.process.data()).ExeFile() == u"pword.exe") {
            pwords.push_back(process.ProcessId());
        }
    }
    ASSERT_EQ(pwords.size(), 2u);
    const SnapshotDiff diff = DiffSnapshots(before, after);

    ASSERT_FALSE(diff.growth.empty());
    const ProcessGrowth& first = diff.growth.front();
    EXPECT_EQ(first.processId, pwords[0]);
    EXPECT_EQ(first.name, "pword.exe");
    EXPECT_FALSE(first.added || first.removed);
    const ProcessObjects* earlier = before.Find(pwords[0]);
    const ProcessObjects* later = after.Find(pwords[0]);
    ASSERT_NE(earlier, nullptr);
    ASSERT_NE(later, nullptr);
    const HeapInUse atFirst = HeapInUseOf(*earlier);
    const HeapInUse atLast = HeapInUseOf(*later);
    EXPECT_EQ(first.delta.heapBlocks, atLast.blocks - atFirst.blocks);
    EXPECT_EQ(first.delta.heapBytes, atLast.bytes - atFirst.bytes);
    EXPECT_GT(first.delta.heapBlocks, 0);
    EXPECT_GT(first.delta.heapBytes, 0);

    const ProcessGrowth* still = GrowthOf(diff, pwords[1]);
    ASSERT_NE(still, nullptr);
    EXPECT_FALSE(still->added || still->removed);
    EXPECT_EQ(still->delta.heapBlocks, 0);
    EXPECT_EQ(still->delta.heapBytes, 0);
    EXPECT_EQ(still->delta.committedBytes, 0);
    EXPECT_EQ(still->delta.threads, 0);
    EXPECT_EQ(still->delta.windows, 0);
    EXPECT_EQ(still->delta.handles, 0);
    EXPECT_TRUE(still->delta.handlesByType.empty());
}

} // namespace
} // namespace kinglet::snapshots
