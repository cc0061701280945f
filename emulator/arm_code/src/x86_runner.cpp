#include "x86_runner.h"

#include "run_points.h"
#include "unicorn_engine.h"

namespace kinglet::emulator::x86_code {
namespace {

using arm_code::Call;
using arm_code::CheckUnicorn;

constexpr int kRegisterIds[] = {UC_X86_REG_EAX, UC_X86_REG_EBX,   UC_X86_REG_ECX, UC_X86_REG_EDX,
                                UC_X86_REG_ESI, UC_X86_REG_EDI,   UC_X86_REG_EBP, UC_X86_REG_ESP,
                                UC_X86_REG_EIP, UC_X86_REG_EFLAGS};

} // namespace

struct X86Runner::Stop {
    arm_code::DepthGoal goal;
    size_t bestDepth = 0;
};

namespace {

using Point = arm_code::RunPoint<X86Registers>;

struct RunState {
    const arm_code::UnicornEngine* engine;
    const std::vector<arm_code::Region>* stacks;
    X86Runner::Stop* stop;
    std::vector<Call> calls; // outermost first
    bool stopped = false;
    Point atStop;
    Point deepest; // of a run that has not reached its goal
};

X86Registers Registers(uc_engine* uc) {
    X86Registers registers{};
    for (size_t i = 0; i < registers.size(); ++i) {
        uc_reg_read(uc, kRegisterIds[i], &registers[i]);
    }
    return registers;
}

// CALL rel32 (E8), or CALL r/m32 (FF /2).
bool IsCall(const arm_code::UnicornEngine& engine, uint32_t address) {
    uint8_t bytes[2] = {};
    if (!engine.Read(address, bytes, 2)) {
        return false;
    }
    return bytes[0] == 0xE8 || (bytes[0] == 0xFF && ((bytes[1] >> 3) & 7) == 2);
}

Point Here(const RunState& state) {
    return {Registers(state.engine->get()), state.calls, state.engine->Read(*state.stacks)};
}

// The innermost function has pushed Ebp and pointed Ebp at it (asked only
// under a call).
bool FrameSetUp(const RunState& state) {
    uint32_t frame = 0;
    uint32_t saved = 0;
    uc_engine* uc = state.engine->get();
    uc_reg_read(uc, UC_X86_REG_EBP, &frame);
    return frame != 0 && state.engine->Read(frame + 4, &saved, 4) &&
           saved == state.calls.back().returnAddress;
}

bool ReachesStop(RunState& state) {
    auto& stop = *state.stop;
    return arm_code::ReachesDepth(
        state.calls.size(), stop.goal.calls, stop.bestDepth, state.deepest,
        [&] { return FrameSetUp(state); }, [&] { return Here(state); });
}

// The engine with its hook, kept for the runs of a host thread (see the ARM
// runner's).
struct SharedEngine {
    SharedEngine();
    arm_code::UnicornEngine engine{UC_ARCH_X86, UC_MODE_32};
    RunState* current = nullptr;
};

void OnInstruction(uc_engine* uc, uint64_t address64, uint32_t size, void* data) {
    auto* shared = static_cast<SharedEngine*>(data);
    if (shared->current == nullptr) {
        return;
    }
    auto& state = *shared->current;
    const auto address = static_cast<uint32_t>(address64);
    while (!state.calls.empty() && address == state.calls.back().returnAddress) {
        state.calls.pop_back();
    }
    if (ReachesStop(state)) {
        state.atStop = Here(state);
        state.stopped = true;
        uc_emu_stop(uc);
        return;
    }
    if (IsCall(*state.engine, address)) {
        state.calls.push_back({address, address + size});
    }
}

SharedEngine::SharedEngine() {
    uc_hook hook = 0;
    CheckUnicorn(uc_hook_add(engine.get(), &hook, UC_HOOK_CODE,
                             reinterpret_cast<void*>(&OnInstruction), this, 1, 0),
                 "hook");
}

SharedEngine& Shared() {
    thread_local SharedEngine shared;
    return shared;
}

} // namespace

std::optional<X86RunResult> X86Runner::RunTo(const X86Registers& start, Stop& stop) {
    SharedEngine& shared = Shared();
    uc_engine* uc = shared.engine.get();
    shared.engine.BeginMapping();
    for (const auto& region : m_code) {
        shared.engine.Map(region, m_memory);
    }
    for (const auto& region : m_stacks) {
        shared.engine.Map(region, m_memory);
    }
    shared.engine.EndMapping();
    for (size_t i = 0; i < start.size(); ++i) {
        uint32_t value = start[i];
        CheckUnicorn(uc_reg_write(uc, kRegisterIds[i], &value), "register");
    }
    RunState state{&shared.engine, &m_stacks, &stop, {}};
    shared.current = &state;
    uc_emu_start(uc, start[kEip], 0xFFFFFFFF, 0, stop.goal.budget);
    shared.current = nullptr;
    if (!state.stopped) {
        // Short of its goal the run stops at the deepest point it passed.
        if (stop.bestDepth == 0) {
            return std::nullopt;
        }
        state.atStop = std::move(state.deepest);
    }
    return arm_code::RunResultAt<X86RunResult>(m_memory, m_stacks, state.atStop);
}

std::optional<X86RunResult> X86Runner::RunDeep(const X86Registers& start,
                                               const arm_code::DepthGoal& goal) {
    Stop search;
    search.goal = goal;
    return RunTo(start, search);
}

} // namespace kinglet::emulator::x86_code
