// A 100-frame call stack spread over 10 device images, resolved three ways:
// by a fresh engine that registers each module on demand (as the call stack
// window does on its first stack), by an engine whose modules are already
// registered, and by the llvm-symbolizer-14 tool on the same images and
// addresses (the baseline).

#include "hundred_frame_stack.h"
#include "kinglet/symbols/symbol_engine.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

using kinglet::symbols::FrameSymbols;
using kinglet::symbols::SymbolEngine;

using Frame = kinglet::symbols::bench::StackFrame;
using Stack = kinglet::symbols::bench::HundredFrameStack;

Stack& stack() {
    static Stack instance;
    return instance;
}

// Resolves a frame; registers its module when nothing covers it, as the call
// stack window does with the device's module record.
bool resolveFrame(SymbolEngine& engine, const Frame& frame) {
    FrameSymbols symbols;
    symbols.address = frame.address;
    if (engine.resolve(symbols))
        return true;
    engine.loadModule(frame.image->name, "", frame.base, frame.image->sizeOfImage, nullptr);
    return engine.resolve(symbols) && symbols.hasLine;
}

void firstResolution(benchmark::State& state) {
    Stack& s = stack();
    for (auto _ : state) {
        SymbolEngine engine(s.symbolPath, s.validated);
        engine.initialise(&engine);
        int resolved = 0;
        for (const Frame& frame : s.frames)
            resolved += resolveFrame(engine, frame);
        if (resolved != 100)
            state.SkipWithError("a frame did not resolve");
        benchmark::DoNotOptimize(resolved);
    }
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(firstResolution)->Unit(benchmark::kMicrosecond);

void repeatResolution(benchmark::State& state) {
    Stack& s = stack();
    SymbolEngine engine(s.symbolPath, s.validated);
    engine.initialise(&engine);
    for (const Frame& frame : s.frames)
        resolveFrame(engine, frame);
    for (auto _ : state) {
        int resolved = 0;
        for (const Frame& frame : s.frames) {
            FrameSymbols symbols;
            symbols.address = frame.address;
            resolved += engine.resolve(symbols) && symbols.hasLine;
        }
        if (resolved != 100)
            state.SkipWithError("a frame did not resolve");
        benchmark::DoNotOptimize(resolved);
    }
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(repeatResolution)->Unit(benchmark::kMicrosecond);

// The tool reads "<image> <address>" lines; addresses are in the image's
// own (preferred base) address space.
void llvmSymbolizerTool(benchmark::State& state) {
    Stack& s = stack();
    std::ostringstream input;
    for (const Frame& frame : s.frames) {
        input << '"' << frame.image->path.string() << "\" 0x" << std::hex
              << (frame.address - frame.base + frame.image->preferredBase) << '\n';
    }
    std::string script = "printf '%s' '" + input.str() + "' | " KINGLET_LLVM_SYMBOLIZER;
    for (auto _ : state) {
        FILE* pipe = ::popen(script.c_str(), "r");
        if (!pipe) {
            state.SkipWithError("cannot run llvm-symbolizer-14");
            break;
        }
        char buffer[4096];
        int lines = 0;
        while (std::fgets(buffer, sizeof buffer, pipe))
            lines += std::string_view(buffer).find(".c:") != std::string_view::npos;
        ::pclose(pipe);
        if (lines != 100)
            state.SkipWithError("the tool did not resolve every frame");
        benchmark::DoNotOptimize(lines);
    }
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(llvmSymbolizerTool)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
