// Opening a call stack window's model for a 100-frame stack over 10 modules
// with every module already registered (symbols warm): the frames fetched,
// each frame's device module asked and its address resolved, the rows
// formatted and measured, the first row selected and its details made. The
// baseline in the same run is the symbol engine resolving the same 100
// addresses on the same warm engine.

#include "hundred_frame_stack.h"
#include "kinglet/symbols/call_stack_model.h"

#include <benchmark/benchmark.h>
#include <map>

namespace {

using namespace kinglet::symbols;
using kinglet::symbols::bench::HundredFrameStack;
using kinglet::symbols::bench::StackFrame;

HundredFrameStack& Stack() {
    static HundredFrameStack instance;
    return instance;
}

constexpr uint32_t kOwner = 0x4A2E0012;

// An engine with the ten images registered at the device's bases.
struct WarmEngine {
    SymbolEngine engine{Stack().symbolPath, Stack().validated};
    std::map<uint32_t, DeviceModule> device;

    WarmEngine() {
        engine.initialise(this);
        for (const StackFrame& frame : Stack().frames) {
            device[frame.base] =
                DeviceModule{frame.base, frame.image->sizeOfImage, 0, 0, 0, frame.image->name};
            if (!engine.context()->moduleInfo(frame.address)) {
                engine.loadModule(frame.image->name, "", frame.base, frame.image->sizeOfImage,
                                  nullptr);
            }
        }
    }

    bool ModuleAt(uint32_t address, DeviceModule& module) const {
        auto above = device.upper_bound(address);
        if (above == device.begin()) {
            return false;
        }
        const DeviceModule& known = std::prev(above)->second;
        if (address - known.base >= known.size) {
            return false;
        }
        module = known;
        return true;
    }
};

void WarmEngineResolution(benchmark::State& state) {
    WarmEngine warm;
    for (auto _ : state) {
        int resolved = 0;
        for (const StackFrame& frame : Stack().frames) {
            FrameSymbols symbols;
            symbols.address = frame.address;
            resolved += warm.engine.resolve(symbols) && symbols.hasLine;
        }
        if (resolved != 100) {
            state.SkipWithError("a frame did not resolve");
        }
        benchmark::DoNotOptimize(resolved);
    }
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(WarmEngineResolution)->Unit(benchmark::kMicrosecond);

void OpenCallStackModel(benchmark::State& state) {
    WarmEngine warm;
    const SourcePathMappings mappings;
    const CallStackDevice device{
        [](uint32_t, uint32_t maxFrames) {
            std::vector<RawCallFrame> frames;
            for (const StackFrame& frame : Stack().frames) {
                if (frames.size() < maxFrames) {
                    frames.push_back({frame.address, 0x1FFF00, kOwner, {1, 2, 3, 4}});
                }
            }
            return frames;
        },
        [&warm](uint32_t address, DeviceModule& module) { return warm.ModuleAt(address, module); }};
    for (auto _ : state) {
        const std::vector<RawCallFrame> frames = device.callStack(0x0BAD0001, kMaxCallStackFrames);
        CallStackModel model(
            {kOwner, 0x0BAD0001, u"explorer.exe"}, mappings,
            [](const std::u16string& row) { return int(row.size()) * 7; }, 20);
        model.AddFrames(warm.engine, device.moduleAt, frames);
        const CallStackModel::SelectionView view = model.ShowSelection(false);
        if (model.Rows().size() != 100 || !model.Entries().back().symbols.hasLine) {
            state.SkipWithError("a frame did not resolve");
        }
        benchmark::DoNotOptimize(view.details.location.data());
    }
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(OpenCallStackModel)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
