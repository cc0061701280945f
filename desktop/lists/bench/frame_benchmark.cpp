// The monitor's timed refresh against a 16 ms frame: at each auto-update tick
// the document asks both panes to update, and on the UI thread the process
// kind and the detail kind (threads, the default) refresh over the link. The
// two kinds run here against kinglet-emulator started by the Platform Manager
// with the stress profile, the real agent deployed, each bound to a list
// control that keeps its rows (the real control's row calls):
//  - BM_TimedRefreshIdentical: both panes refreshed again, the steady state;
//  - BM_TimedRefreshFirstFill: both panes filled from empty, the worst case
//    of a change (every row inserted and sorted).
// The threads shown are those of explorer.exe, as with it selected. The
// tick's history points (BM_HistoryRefresh of snapshot_benchmark) and the
// paint that follows are not part of this time. scripts/bench divides the
// medians by the 16 ms frame.
#include "benchmark_device.h"
#include "fake_list_control.h"
#include "kinglet/lists/process_kind.h"
#include "kinglet/lists/thread_kind.h"

#include <benchmark/benchmark.h>
#include <memory>

namespace {

using namespace kinglet::lists;

class DeviceEnvironment final : public IKindEnvironment {
public:
    DeviceEnvironment(kinglet::tools::testing::EmulatedDevice& device, uint32_t selected)
        : m_device(device), m_selected(selected) {}
    IListLink* ListLink() override { return &m_device.ListLink(); }
    uint32_t SelectedProcessId() override { return m_selected; }
    bool ViewGlobalMemory() override { return false; }

private:
    kinglet::tools::testing::EmulatedDevice& m_device;
    uint32_t m_selected;
};

kinglet::tools::testing::BenchmarkDevice g_device("stress-arm-5", "explorer.exe");

// The process pane and the thread pane as the tick finds them.
struct Panes {
    explicit Panes(IKindEnvironment& environment) : processes(environment), threads(environment) {}
    void Attach() {
        processes.Attach(&processList);
        threads.Attach(&threadList);
    }
    void Tick() {
        processes.Refresh();
        threads.Refresh();
    }
    int Rows() const { return processList.RowCount() + threadList.RowCount(); }
    CProcessKind processes;
    CThreadKind threads;
    testing::FakeListControl processList, threadList;
};

void BM_TimedRefreshIdentical(benchmark::State& state) {
    auto* device = g_device.GetOrSkip(state);
    if (device == nullptr) {
        return;
    }
    DeviceEnvironment environment(*device, g_device.ProcessId());
    Panes panes(environment);
    panes.Attach();
    for (auto _ : state) {
        panes.Tick();
        benchmark::DoNotOptimize(panes.Rows());
    }
    if (panes.processList.RowCount() == 0 || panes.threadList.RowCount() == 0) {
        state.SkipWithError("a pane stayed empty");
    }
    state.counters["rows"] = panes.Rows();
}
BENCHMARK(BM_TimedRefreshIdentical)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_TimedRefreshFirstFill(benchmark::State& state) {
    auto* device = g_device.GetOrSkip(state);
    if (device == nullptr) {
        return;
    }
    DeviceEnvironment environment(*device, g_device.ProcessId());
    std::unique_ptr<Panes> panes;
    for (auto _ : state) {
        state.PauseTiming();
        panes.reset(); // the previous fill is freed outside the measurement
        panes = std::make_unique<Panes>(environment);
        state.ResumeTiming();
        panes->Attach(); // fetch, insert and sort every row of both panes
        benchmark::DoNotOptimize(panes->Rows());
    }
    if (panes && (panes->processList.RowCount() == 0 || panes->threadList.RowCount() == 0)) {
        state.SkipWithError("a pane stayed empty");
    }
    state.counters["rows"] = panes ? panes->Rows() : 0;
}
BENCHMARK(BM_TimedRefreshFirstFill)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
