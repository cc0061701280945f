// The list kinds' refresh against a real emulated device (kinglet-emulator
// started by the Platform Manager, the real agent deployed): on a device that
// lives, the process list inserts exactly the rows of the processes that
// appeared and deletes exactly those of the ones that vanished, a leaking
// heap's blocks grow and CPU figures move; on a still device nothing changes.
#include "emulated_device.h"
#include "fake_list_control.h"
#include "kinglet/lists/heap_kind.h"
#include "kinglet/lists/process_kind.h"
#include "kinglet/protocol/heap_record.h"
#include "kinglet/protocol/process_record.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

namespace kinglet::lists {
namespace {

namespace fs = std::filesystem;

// A calculator starts every 0.8 s and runs 0.9 to 1.5 s; pword.exe leaks
// one block in three of those it allocates every 100 ms; gwes.exe's second
// thread runs flat out for half a second, then blocks for half a second.
constexpr const char* kQuickActivity = R"({
  "seed": 11,
  "programs": [{"path": "\\windows\\calc.exe", "first": 300, "every": 800, "lasts": [900, 1500]}],
  "heaps": [{"process": "pword.exe", "room": 131072, "every": 100, "blocks": [1, 3],
             "size": [16, 64], "lasts": [50, 200], "leakOneIn": 3}],
  "threads": [{"process": "gwes.exe", "thread": 1,
               "phases": [{"for": 500, "state": "running", "load": {"user": 900}},
                          {"for": 500, "state": "blocked"}]}]
})";

// The kinds' environment over the device's link, with a chosen process.
class DeviceEnvironment final : public IKindEnvironment {
public:
    explicit DeviceEnvironment(tools::testing::EmulatedDevice& device) : m_device(device) {}
    IListLink* ListLink() override { return &m_device.ListLink(); }
    uint32_t SelectedProcessId() override { return selected; }
    bool ViewGlobalMemory() override { return false; }
    uint32_t selected = 0;

private:
    tools::testing::EmulatedDevice& m_device;
};

// A list control that notes the keys of the rows inserted and deleted.
class KeyedListControl final : public testing::FakeListControl {
public:
    void InsertRow(int position, RowData data) override {
        inserted.insert(Key(data));
        FakeListControl::InsertRow(position, data);
    }
    void DeleteRow(int row) override {
        deleted.insert(Key(RowDataAt(row)));
        FakeListControl::DeleteRow(row);
    }
    std::set<uint32_t> RowKeys() const {
        std::set<uint32_t> keys;
        for (RowData row : rows)
            keys.insert(Key(row));
        return keys;
    }
    std::set<uint32_t> inserted, deleted;

private:
    static uint32_t Key(RowData data) {
        return protocol::ProcessView(data->bytes.get()).ProcessId();
    }
};

std::set<uint32_t> Minus(const std::set<uint32_t>& a, const std::set<uint32_t>& b) {
    std::set<uint32_t> out;
    for (uint32_t x : a)
        if (!b.count(x))
            out.insert(x);
    return out;
}

// The device's activity setting for the emulators this test starts.
class ActivitySetting {
public:
    explicit ActivitySetting(const char* value) {
        if (const char* old = std::getenv("KINGLET_DEVICE_ACTIVITY"))
            m_old = old;
        ::setenv("KINGLET_DEVICE_ACTIVITY", value, 1);
    }
    ~ActivitySetting() {
        if (m_old.empty())
            ::unsetenv("KINGLET_DEVICE_ACTIVITY");
        else
            ::setenv("KINGLET_DEVICE_ACTIVITY", m_old.c_str(), 1);
    }

private:
    std::string m_old;
};

class LivingDeviceTest : public ::testing::Test {
protected:
    // Connects to the default profile, with `activity` in place of its own;
    // false with the reason when the device cannot be reached.
    bool Connect(const char* activity, std::string& error) {
        const fs::path folder = device.Folder() / "profile";
        fs::copy(fs::path(KINGLET_PROFILES_FOLDER) / "quillon-arm-5", folder,
                 fs::copy_options::recursive);
        std::ifstream in(folder / "device.json");
        nlohmann::json profile = nlohmann::json::parse(in);
        profile["activity"] = nlohmann::json::parse(activity);
        std::ofstream(folder / "device.json") << profile.dump(1);
        if (!device.Connect(folder.string(), error))
            return false;
        processes.Attach(&processRows);
        processes.Refresh();
        return true;
    }
    // One refresh of the process list; checks that it inserted and deleted
    // exactly the rows of what appeared and vanished. Returns the row keys.
    std::set<uint32_t> RefreshProcesses() {
        const std::set<uint32_t> before = processRows.RowKeys();
        processRows.inserted.clear();
        processRows.deleted.clear();
        processes.Refresh();
        const std::set<uint32_t> after = processRows.RowKeys();
        EXPECT_EQ(processRows.inserted, Minus(after, before));
        EXPECT_EQ(processRows.deleted, Minus(before, after));
        return after;
    }
    std::u16string NameOf(uint32_t processId) const {
        const uint8_t* record = processes.RecordOf(processId);
        return record ? protocol::ProcessView(record).ExeFile().ToU16String() : u"";
    }
    uint32_t IdOf(std::u16string_view name) const {
        for (RowData row : processRows.rows)
            if (protocol::ProcessView(row->bytes.get()).ExeFile() == name)
                return protocol::ProcessView(row->bytes.get()).ProcessId();
        return 0;
    }
    // Blocks in use in every heap of the selected process.
    uint32_t BlocksInUse() {
        heaps.Refresh();
        uint32_t used = 0;
        for (RowData row : heapRows.rows)
            used += (protocol::HeapBlockView(row->bytes.get()).Flags() & 2) ? 0 : 1;
        return used;
    }

    tools::testing::EmulatedDevice device;
    DeviceEnvironment environment{device};
    CProcessKind processes{environment};
    KeyedListControl processRows;
    CHeapKind heaps{environment};
    testing::FakeListControl heapRows;
};

TEST_F(LivingDeviceTest, RefreshFollowsProcessesThatComeAndGoHeapsThatLeakAndCpuThatMoves) {
    const ActivitySetting on("on");
    std::string error;
    ASSERT_TRUE(Connect(kQuickActivity, error)) << error;
    const std::set<uint32_t> booted = processRows.RowKeys();
    environment.selected = IdOf(u"pword.exe");
    heaps.Attach(&heapRows);
    const uint32_t blocksEarly = BlocksInUse();
    std::set<uint32_t> appeared, vanished;
    std::set<uint32_t> gwesCpu;
    std::set<uint32_t> previous = booted;
    for (int round = 0; round < 14; ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(350));
        // Names before the refresh: a vanished process's record goes with it
        // (a slow device may already run an activity program at connect).
        std::map<uint32_t, std::u16string> names;
        for (uint32_t id : previous)
            names[id] = NameOf(id);
        const std::set<uint32_t> now = RefreshProcesses();
        for (uint32_t id : Minus(now, previous)) {
            appeared.insert(id);
            EXPECT_EQ(NameOf(id), u"calc.exe") << "only the activity's programs start";
        }
        for (uint32_t id : Minus(previous, now)) {
            vanished.insert(id);
            EXPECT_EQ(names[id], u"calc.exe") << "only the activity's programs end";
        }
        gwesCpu.insert(protocol::ProcessView(processes.RecordOf(IdOf(u"gwes.exe"))).CpuPercent());
        previous = now;
    }
    EXPECT_GE(appeared.size(), 3u);
    EXPECT_GE(vanished.size(), 2u);
    EXPECT_GE(gwesCpu.size(), 2u) << "gwes.exe's CPU figure moves with its thread's phases";
    // About 5 s of leaking, one block in three of two a tenth of a second;
    // blocks that do not leak live at most 0.2 s (2 allocations of 3).
    EXPECT_GT(BlocksInUse(), blocksEarly + 6);
}

TEST_F(LivingDeviceTest, AStillDeviceKeepsItsRows) {
    const ActivitySetting off("off");
    std::string error;
    ASSERT_TRUE(Connect(kQuickActivity, error)) << error;
    environment.selected = IdOf(u"pword.exe");
    heaps.Attach(&heapRows);
    const uint32_t blocks = BlocksInUse();
    const std::set<uint32_t> booted = processRows.RowKeys();
    for (int round = 0; round < 6; ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(350));
        EXPECT_EQ(RefreshProcesses(), booted);
        EXPECT_TRUE(processRows.inserted.empty());
        EXPECT_TRUE(processRows.deleted.empty());
    }
    EXPECT_EQ(BlocksInUse(), blocks);
}

} // namespace
} // namespace kinglet::lists
