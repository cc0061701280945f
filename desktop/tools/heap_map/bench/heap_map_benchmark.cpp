// The heap map's analysis and first paint against the time the heap blocks
// take to arrive, in one run on one device: kinglet-emulator started by the
// Platform Manager with the stress profile, whose calc.exe is given 10,000
// heap blocks, the real agent deployed over the real stream.
//  - BM_HeapBlocksArrive: CMD_LIST_HEAP_BLOCKS for that process, every
//    record read from the link (the baseline);
//  - BM_HeapMapAnalyseAndPaint: the same records analysed (heaps, layout,
//    table texts, the first heap selected) and the first picture's segments
//    computed for a 600-pixel control.
// scripts/bench prints the ratio.
#include "benchmark_device.h"
#include "kinglet/heap_map/heap_block_fetch.h"
#include "kinglet/heap_map/heap_map_model.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>

namespace {

namespace fs = std::filesystem;
namespace hm = kinglet::heap_map;

constexpr char kProcess[] = "calc.exe";
constexpr uint32_t kBlocks = 10000;

// The stress profile with kBlocks heap blocks in the first calc.exe.
void WriteProfile(const fs::path& folder) {
    std::ifstream in(fs::path(KINGLET_PROFILES_FOLDER) / "stress-arm-5" / "device.json");
    nlohmann::json device = nlohmann::json::parse(in);
    for (auto& process : device.at("processes")) {
        if (process.at("name") != kProcess) {
            continue;
        }
        uint32_t others = 0;
        for (const auto& run : process.at("heaps").at(0).at("blocks")) {
            others += run.value("count", 1u);
        }
        // The rest in the second heap: 60% fixed 40-byte blocks, 20% free
        // 24-byte ones and moveable 64-byte ones.
        const uint32_t rest = kBlocks - others;
        const uint32_t fixed = rest * 6 / 10;
        const uint32_t free = rest * 2 / 10;
        process.at("heaps").at(1)["blocks"] = nlohmann::json::array(
            {{{"size", 40}, {"flags", {"fixed"}}, {"count", fixed}},
             {{"size", 24}, {"flags", {"free"}}, {"count", free}},
             {{"size", 64}, {"flags", {"moveable"}}, {"count", rest - fixed - free}}});
        break;
    }
    fs::create_directories(folder);
    std::ofstream(folder / "device.json") << device.dump(1);
}

// The device of the run, with the profile above.
kinglet::tools::testing::BenchmarkDevice g_device(
    [](const fs::path& folder) {
        WriteProfile(folder / "profile");
        return folder / "profile";
    },
    kProcess);

// The records handed to the analysis: the ones the device sent.
class ArrivedBlocks final : public hm::IHeapMapSource {
public:
    explicit ArrivedBlocks(std::vector<kinglet::protocol::HeapBlockRecord> records)
        : m_records(std::move(records)) {}
    std::optional<hm::ProcessChoice> SelectedProcess() override {
        return hm::ProcessChoice{0x42, kProcess};
    }
    std::vector<kinglet::protocol::HeapBlockRecord> FetchHeapBlocks(uint32_t) override {
        return m_records;
    }
    bool CompactHeaps(uint32_t) override { return false; }

private:
    std::vector<kinglet::protocol::HeapBlockRecord> m_records;
};

void BM_HeapBlocksArrive(benchmark::State& state) {
    auto* device = g_device.GetOrSkip(state);
    if (device == nullptr) {
        return;
    }
    std::size_t records = 0;
    for (auto _ : state) {
        records = hm::FetchHeapBlocks(device->ListLink(), g_device.ProcessId()).size();
        if (records != kBlocks) {
            state.SkipWithError(
                ("the device sent " + std::to_string(records) + " heap blocks").c_str());
            break;
        }
    }
    state.counters["records"] = static_cast<double>(records);
}
BENCHMARK(BM_HeapBlocksArrive)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_HeapMapAnalyseAndPaint(benchmark::State& state) {
    auto* device = g_device.GetOrSkip(state);
    if (device == nullptr) {
        return;
    }
    auto records = hm::FetchHeapBlocks(device->ListLink(), g_device.ProcessId());
    const std::size_t count = records.size();
    ArrivedBlocks source(std::move(records));
    std::size_t painted = 0;
    for (auto _ : state) {
        hm::HeapMapModel model(source);
        model.Scroll().SetClient(600, 160);
        model.Analyse();
        // The first paint shows the heap the analysis selected; the big heap
        // is the one a user looks at, so it is painted too.
        painted = model.PaintSegments().size();
        model.SelectHeap(model.Rows().back().heapId);
        painted += model.PaintSegments().size();
        benchmark::DoNotOptimize(painted);
    }
    state.counters["records"] = static_cast<double>(count);
    state.counters["segments"] = static_cast<double>(painted);
}
BENCHMARK(BM_HeapMapAnalyseAndPaint)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
