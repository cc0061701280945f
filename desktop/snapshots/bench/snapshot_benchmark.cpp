// Snapshots and the history against reading the device's lists, in one run on
// one device: kinglet-emulator started by the Platform Manager with the stress
// profile, the real agent deployed over the real stream.
//  - BM_ReadEveryList: the process list and every kind of every process read
//    over the link into records (the baseline, what the lists read);
//  - BM_SaveSnapshot: the same lists read and written to a snapshot file (as
//    kinglet snapshot and Save Snapshot... do);
//  - BM_DiffSnapshots: two snapshot files of the device loaded and compared,
//    as kinglet diff does;
//  - BM_HistoryRefresh: one refresh's history points, the CPU % of every
//    process and the selected process's heap, handle and memory lists read
//    and summed; its CPU time against a 500 ms refresh is the history's share
//    of a core.
// ratios.py prints the ratios.
#include "benchmark_device.h"
#include "kinglet/protocol/process_record.h"
#include "kinglet/snapshots/history_sampling.h"
#include "kinglet/snapshots/snapshot_capture.h"
#include "kinglet/snapshots/snapshot_diff.h"
#include "kinglet/snapshots/snapshot_file.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <memory>

namespace {

namespace fs = std::filesystem;
namespace snap = kinglet::snapshots;

kinglet::tools::testing::BenchmarkDevice g_device("stress-arm-5", "explorer.exe");

std::size_t RecordCount(const snap::DeviceSnapshot& snapshot) {
    std::size_t count = snapshot.processes.size();
    for (const auto& process : snapshot.processes) {
        for (const auto& records : process.records) {
            count += records.size();
        }
    }
    return count;
}

void BM_ReadEveryList(benchmark::State& state) {
    auto* device = g_device.GetOrSkip(state);
    if (device == nullptr) {
        return;
    }
    std::size_t records = 0;
    for (auto _ : state) {
        std::string error;
        const auto snapshot = snap::CaptureSnapshot(device->ListLink(), error);
        if (!snapshot) {
            state.SkipWithError(error.c_str());
            break;
        }
        records = RecordCount(*snapshot);
    }
    state.counters["records"] = static_cast<double>(records);
}
BENCHMARK(BM_ReadEveryList)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_SaveSnapshot(benchmark::State& state) {
    auto* device = g_device.GetOrSkip(state);
    if (device == nullptr) {
        return;
    }
    const fs::path file = device->Folder() / "stress.json";
    for (auto _ : state) {
        std::string error;
        if (!snap::CaptureAndSaveSnapshot(device->ListLink(), file, {}, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    state.counters["bytes"] = static_cast<double>(fs::file_size(file));
    fs::remove(file);
}
BENCHMARK(BM_SaveSnapshot)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Where the saving goes: the text alone, without reading or writing.
void BM_EncodeSnapshot(benchmark::State& state) {
    auto* device = g_device.GetOrSkip(state);
    if (device == nullptr) {
        return;
    }
    std::string error;
    const auto snapshot = snap::CaptureSnapshot(device->ListLink(), error);
    if (!snapshot) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::size_t bytes = 0;
    for (auto _ : state) {
        bytes = snap::SnapshotToJson(*snapshot).size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_EncodeSnapshot)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_DiffSnapshots(benchmark::State& state) {
    auto* device = g_device.GetOrSkip(state);
    if (device == nullptr) {
        return;
    }
    const fs::path files[] = {device->Folder() / "earlier.json", device->Folder() / "later.json"};
    std::string error;
    for (const fs::path& file : files) {
        const auto snapshot = snap::CaptureSnapshot(device->ListLink(), error);
        if (!snapshot || !snap::SaveSnapshot(file, *snapshot, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    std::size_t changes = 0;
    for (auto _ : state) {
        const auto earlier = snap::LoadSnapshot(files[0], error);
        const auto later = snap::LoadSnapshot(files[1], error);
        if (!earlier || !later) {
            state.SkipWithError(error.c_str());
            break;
        }
        changes = snap::DiffSnapshots(*earlier, *later).changes.size();
        benchmark::DoNotOptimize(changes);
    }
    state.counters["kinds changed"] = static_cast<double>(changes);
    for (const fs::path& file : files) {
        fs::remove(file);
    }
}
BENCHMARK(BM_DiffSnapshots)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The comparison alone, of two snapshots in memory, as Compare with Snapshot
// does once the earlier file is read.
void BM_DiffInMemory(benchmark::State& state) {
    auto* device = g_device.GetOrSkip(state);
    if (device == nullptr) {
        return;
    }
    std::string error;
    const auto earlier = snap::CaptureSnapshot(device->ListLink(), error);
    const auto later = snap::CaptureSnapshot(device->ListLink(), error);
    if (!earlier || !later) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(snap::DiffSnapshots(*earlier, *later).changes.size());
    }
}
BENCHMARK(BM_DiffInMemory)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_HistoryRefresh(benchmark::State& state) {
    auto* device = g_device.GetOrSkip(state);
    if (device == nullptr) {
        return;
    }
    auto& link = device->ListLink();
    std::string error;
    const auto snapshot = snap::CaptureSnapshot(link, error);
    if (!snapshot) {
        state.SkipWithError(error.c_str());
        return;
    }
    snap::CProcessHistory history;
    for (auto _ : state) {
        history.BeginRefresh();
        std::vector<uint32_t> listed;
        for (const auto& process : snapshot->processes) {
            listed.push_back(process.ProcessId());
            history.Record(process.ProcessId(), snap::Series::Cpu,
                           kinglet::protocol::ProcessView(process.process.data()).CpuPercent());
        }
        history.Keep(listed);
        const auto figures = snap::ReadProcessFigures(link, g_device.ProcessId(), snap::kAllSeries);
        if (!figures) {
            state.SkipWithError("the link failed");
            break;
        }
        snap::RecordFigures(history, g_device.ProcessId(), *figures, snap::kAllSeries);
    }
    state.counters["points"] = static_cast<double>(history.PointCount());
}
BENCHMARK(BM_HistoryRefresh)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
