// Snapshots of a real emulated device (the Platform Manager starts
// kinglet-emulator with the Quillon profile, the real agent answers over the
// real stream): a saved and loaded snapshot shows the same cells in every
// list, and a program started between two snapshots is the one new process
// of their comparison, with its threads and windows.
#include "emulated_device_suite.h"
#include "list_cells.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <kinglet/link/requests.h>
#include <kinglet/protocol/process_record.h>
#include <kinglet/snapshots/snapshot_capture.h>
#include <kinglet/snapshots/snapshot_diff.h>
#include <kinglet/snapshots/snapshot_file.h>

namespace kinglet::snapshots {
namespace {

namespace fs = std::filesystem;

class DeviceSnapshots : public tools::testing::EmulatedDeviceSuite {
protected:
    static DeviceSnapshot Take() {
        std::string error;
        auto snapshot = CaptureSnapshot(Device().ListLink(), error);
        EXPECT_TRUE(snapshot) << error;
        return snapshot ? std::move(*snapshot) : DeviceSnapshot{};
    }
};

TEST_F(DeviceSnapshots, ASavedSnapshotLoadsWithTheSameCellsInEveryList) {
    // Written as it is read, as kinglet snapshot and Save Snapshot... do.
    const fs::path file = Device().Folder() / "device.json";
    std::string error;
    auto saved = CaptureAndSaveSnapshot(Device().ListLink(), file, {}, error);
    ASSERT_TRUE(saved) << error;
    const auto taken = std::make_shared<const DeviceSnapshot>(std::move(*saved));
    ASSERT_FALSE(taken->processes.empty());
    const auto loaded = LoadSnapshot(file, error);
    fs::remove(file);
    ASSERT_TRUE(loaded) << error;

    const auto before = testing::EveryList(taken);
    const auto after = testing::EveryList(std::make_shared<const DeviceSnapshot>(*loaded));
    EXPECT_EQ(testing::FirstDifference(before, after), "");
    std::size_t rows = 0;
    for (const auto& [kind, cells] : before) {
        rows += cells.size();
    }
    EXPECT_GT(rows, 10 * taken->processes.size()) << "the device's lists are not that short";
}

TEST_F(DeviceSnapshots, AStartedProgramIsTheOneNewProcessWithItsThreadsAndWindows) {
    const DeviceSnapshot before = Take();
    ASSERT_TRUE(link::DevCreateProcess(u"\\windows\\calc.exe", std::nullopt, 0));
    const DeviceSnapshot after = Take();
    const SnapshotDiff diff = DiffSnapshots(before, after);

    const auto started = std::find_if(diff.growth.begin(), diff.growth.end(),
                                      [](const ProcessGrowth& growth) { return growth.added; });
    ASSERT_NE(started, diff.growth.end());
    const ProcessGrowth& first = *started;
    EXPECT_EQ(first.name, "calc.exe");
    EXPECT_EQ(std::count_if(diff.growth.begin(), diff.growth.end(),
                            [](const ProcessGrowth& growth) { return growth.added; }),
              1);
    const ProcessObjects* program = after.Find(first.processId);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(first.delta.threads, static_cast<int64_t>(program->Of(ObjectKind::Threads).size()));
    EXPECT_EQ(first.delta.windows, static_cast<int64_t>(program->Of(ObjectKind::Windows).size()));
    EXPECT_GT(first.delta.threads, 0);
    EXPECT_GT(first.delta.windows, 0);
    EXPECT_GT(first.delta.committedBytes, 0);
    const auto processes = std::find_if(diff.changes.begin(), diff.changes.end(),
                                        [](auto& c) { return c.kind == ObjectKind::Processes; });
    ASSERT_NE(processes, diff.changes.end());
    EXPECT_EQ(processes->added, std::vector<uint32_t>{first.processId});
    EXPECT_TRUE(processes->removed.empty());
    link::DevTerminateProcess(first.processId);
}

} // namespace
} // namespace kinglet::snapshots
