// A 100-frame call stack spread over 10 device images, resolved three ways:
// by a fresh engine that registers each module on demand (as the call stack
// window does on its first stack), by an engine whose modules are already
// registered, and by a warm llvm-symbolizer-14 process answering the same
// images and addresses on its standard input (the baseline). The tool's
// start-up is measured on its own.

#include "hundred_frame_stack.h"
#include "kinglet/symbols/symbol_engine.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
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
std::string symbolizerInput() {
    std::ostringstream input;
    for (const Frame& frame : stack().frames) {
        input << '"' << frame.image->path.string() << "\" 0x" << std::hex
              << (frame.address - frame.base + frame.image->preferredBase) << '\n';
    }
    return input.str();
}

// An llvm-symbolizer-14 process with its standard input and output piped.
class Symbolizer {
public:
    Symbolizer() {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0)
            return;
        if (::pipe2(out, O_CLOEXEC) != 0) {
            ::close(in[0]);
            ::close(in[1]);
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        char* argv[] = {const_cast<char*>(KINGLET_LLVM_SYMBOLIZER), nullptr};
        if (::posix_spawn(&m_pid, KINGLET_LLVM_SYMBOLIZER, &actions, nullptr, argv, environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        m_input = in[1];
        m_output = ::fdopen(out[0], "r");
    }
    ~Symbolizer() {
        if (m_input >= 0)
            ::close(m_input);
        if (m_output)
            ::fclose(m_output);
        if (m_pid > 0)
            ::waitpid(m_pid, nullptr, 0);
    }
    Symbolizer(const Symbolizer&) = delete;
    Symbolizer& operator=(const Symbolizer&) = delete;

    bool running() const { return m_pid > 0 && m_output != nullptr; }

    // Sends the lines and reads one answer per line (each ends in an empty
    // line); returns how many answers named a source line.
    int answer(const std::string& lines, int count) {
        for (std::size_t sent = 0; sent < lines.size();) {
            const ssize_t n = ::write(m_input, lines.data() + sent, lines.size() - sent);
            if (n <= 0)
                return 0;
            sent += static_cast<std::size_t>(n);
        }
        char buffer[4096];
        int resolved = 0;
        for (int answers = 0; answers < count && std::fgets(buffer, sizeof buffer, m_output);) {
            const std::string_view line(buffer);
            resolved += line.find(".c:") != std::string_view::npos;
            answers += line == "\n";
        }
        return resolved;
    }

private:
    pid_t m_pid = -1;
    int m_input = -1;
    FILE* m_output = nullptr;
};

// The baseline: a warm tool process, started and asked the whole stack once
// before the measurement, answering the same 100 addresses on its input.
void llvmSymbolizerWarm(benchmark::State& state) {
    const std::string input = symbolizerInput();
    Symbolizer tool;
    if (!tool.running() || tool.answer(input, 100) != 100) {
        state.SkipWithError("llvm-symbolizer-14 did not resolve every frame");
        return;
    }
    for (auto _ : state) {
        const int lines = tool.answer(input, 100);
        if (lines != 100)
            state.SkipWithError("the tool did not resolve every frame");
        benchmark::DoNotOptimize(lines);
    }
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(llvmSymbolizerWarm)->Unit(benchmark::kMicrosecond);

// The tool's start-up on its own: started, its input closed, its exit awaited.
void llvmSymbolizerStartUp(benchmark::State& state) {
    for (auto _ : state) {
        Symbolizer tool;
        if (!tool.running()) {
            state.SkipWithError("cannot run llvm-symbolizer-14");
            break;
        }
    }
}
BENCHMARK(llvmSymbolizerStartUp)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
