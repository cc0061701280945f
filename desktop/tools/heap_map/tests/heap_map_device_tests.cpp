// The heap map on the default emulated device: the heaps of a process as the
// real agent reports them, against the heaps its profile gives it.
#include "emulated_device.h"
#include "kinglet/heap_map/heap_block_fetch.h"
#include "kinglet/heap_map/heap_map_model.h"
#include "kinglet/link/requests.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <tuple>

namespace kinglet::heap_map {
namespace {

using Totals = std::tuple<uint32_t, uint32_t, std::size_t>; // capacity, free, blocks

// The heaps of the first process of this name in the profile.
std::vector<Totals> ProfileHeaps(const std::string& process) {
    std::ifstream in(std::filesystem::path(KINGLET_PROFILES_FOLDER) / "quillon-arm-5" /
                     "device.json");
    // Parsing throws when the file cannot be read, and so does at() for a missing key, so a broken
    // profile fails the test instead of giving an empty list.
    const nlohmann::json device = nlohmann::json::parse(in);
    std::vector<Totals> heaps;
    for (const auto& each : device.at("processes")) {
        if (each.at("name") != process) {
            continue;
        }
        for (const auto& heap : each.at("heaps")) {
            Totals totals{0, 0, 0};
            for (const auto& run : heap.at("blocks")) {
                // One entry can describe several equal blocks: size 64 with count 10 adds 640
                // bytes and 10 blocks. Without a count it is a single block.
                const uint32_t count = run.value("count", 1u);
                const uint32_t bytes = run.at("size").get<uint32_t>() * count;
                const auto& flags = run.at("flags");
                std::get<0>(totals) += bytes;
                if (std::find(flags.begin(), flags.end(), "free") != flags.end()) {
                    std::get<1>(totals) += bytes;
                }
                std::get<2>(totals) += count;
            }
            heaps.push_back(totals);
        }
        break;
    }
    // The totals carry no heap id, so both sides are sorted to be compared regardless of the order
    // of the heaps.
    std::sort(heaps.begin(), heaps.end());
    return heaps;
}

// Supplies the model with one fixed process instead of a selection. Blocks come over the emulated
// device's list link, while the compact request takes only the process id. The device is held by
// reference and must outlive the source.
class DeviceSource final : public IHeapMapSource {
public:
    DeviceSource(tools::testing::EmulatedDevice& device, uint32_t processId)
        : m_device(device), m_processId(processId) {}
    std::optional<ProcessChoice> SelectedProcess() override {
        return ProcessChoice{m_processId, "filesys.exe"};
    }
    std::vector<protocol::HeapBlockRecord> FetchHeapBlocks(uint32_t processId) override {
        return heap_map::FetchHeapBlocks(m_device.ListLink(), processId);
    }
    bool CompactHeaps(uint32_t processId) override { return link::DevCompactHeaps(processId); }

private:
    tools::testing::EmulatedDevice& m_device;
    uint32_t m_processId;
};

// Capacity, free space and block count of every analysed heap, sorted.
std::vector<Totals> TotalsOf(const HeapMapModel& model, uint32_t processId) {
    std::vector<Totals> totals;
    for (const auto& [id, heap] : model.AllHeaps()) {
        totals.emplace_back(heap.capacity, heap.free, heap.blocks.size());
        for (const HeapBlock& block : heap.blocks) {
            // These checks record a failure without ending the walk. They show that the reply
            // holds blocks of the requested process only and that each one was filed under its own
            // heap.
            EXPECT_EQ(block.record.view().ProcessId(), processId);
            EXPECT_EQ(block.record.view().HeapId(), id);
        }
    }
    std::sort(totals.begin(), totals.end());
    return totals;
}

TEST(HeapMapOnTheDevice, HeapsOfAProcessAsItsProfileGivesThem) {
    tools::testing::EmulatedDevice device;
    std::string error;
    // Everything below needs the connection, so a failure ends the test here with the device's own
    // message.
    ASSERT_TRUE(device.Connect("quillon-arm-5", error)) << error;
    const uint32_t processId = device.ProcessIdOf(u"filesys.exe");
    ASSERT_NE(processId, 0u);

    DeviceSource source(device, processId);
    HeapMapModel model(source);
    // Set before the analysis, because SetClient also resets the extent that selecting a heap
    // gives the scroll state.
    model.Scroll().SetClient(600, 100);
    model.Analyse();
    char title[64];
    std::snprintf(title, sizeof title, "Heap Map - filesys.exe [PID:%08X]", processId);
    EXPECT_EQ(model.Title(), title);
    const auto analysed = TotalsOf(model, processId);
    // Compares capacity, free bytes and block count of every heap, so a lost or doubled record
    // shows up.
    EXPECT_EQ(analysed, ProfileHeaps("filesys.exe"));
    EXPECT_EQ(model.Rows().size(), analysed.size());
    EXPECT_FALSE(model.PaintSegments().empty());

    // Compacting joins free neighbours (and their headers) and analyses again.
    ASSERT_TRUE(model.Compact());
    const auto compacted = TotalsOf(model, processId);
    // The loop below indexes both lists together, so their sizes must match first.
    ASSERT_EQ(compacted.size(), analysed.size());
    std::size_t before = 0, after = 0;
    for (std::size_t i = 0; i < analysed.size(); ++i) {
        before += std::get<2>(analysed[i]);
        after += std::get<2>(compacted[i]);
        // The lists are compared place by place in sorted order; the free space in a place may
        // grow but not shrink.
        EXPECT_GE(std::get<1>(compacted[i]), std::get<1>(analysed[i]));
    }
    // Block counts are compared over all heaps, since a heap without free neighbours may keep its
    // count.
    EXPECT_LT(after, before);
    EXPECT_TRUE(device.IsConnected());
}

} // namespace
} // namespace kinglet::heap_map
