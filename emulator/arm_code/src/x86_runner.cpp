#include "x86_runner.h"

#include "unicorn_engine.h"

namespace kinglet::emulator::x86_code {
namespace {

using arm_code::CheckUnicorn;

constexpr int kRegisterIds[] = {UC_X86_REG_EAX, UC_X86_REG_EBX,   UC_X86_REG_ECX, UC_X86_REG_EDX,
                                UC_X86_REG_ESI, UC_X86_REG_EDI,   UC_X86_REG_EBP, UC_X86_REG_ESP,
                                UC_X86_REG_EIP, UC_X86_REG_EFLAGS};

struct Call {
    uint32_t site;
    uint32_t returnAddress;
};

} // namespace

struct X86Runner::Stop {
    std::optional<arm_code::DepthGoal> goal;
    std::optional<uint64_t> afterInstructions;
    size_t bestDepth = 0;
    uint64_t bestInstruction = 0;
};

namespace {

struct RunState {
    uc_engine* uc;
    X86Runner::Stop* stop;
    std::vector<Call> calls; // outermost first
    uint64_t executed = 0;
    bool stopped = false;
    X86Registers atStop{};
};

X86Registers Registers(uc_engine* uc) {
    X86Registers registers{};
    for (size_t i = 0; i < registers.size(); ++i) {
        uc_reg_read(uc, kRegisterIds[i], &registers[i]);
    }
    return registers;
}

// CALL rel32 (E8), or CALL r/m32 (FF /2).
bool IsCall(uc_engine* uc, uint32_t address) {
    uint8_t bytes[2] = {};
    if (uc_mem_read(uc, address, bytes, 2) != UC_ERR_OK) {
        return false;
    }
    return bytes[0] == 0xE8 || (bytes[0] == 0xFF && ((bytes[1] >> 3) & 7) == 2);
}

bool FrameSetUp(const RunState& state) {
    uint32_t frame = 0;
    uint32_t saved = 0;
    uc_reg_read(state.uc, UC_X86_REG_EBP, &frame);
    return frame != 0 && uc_mem_read(state.uc, frame + 4, &saved, 4) == UC_ERR_OK &&
           saved == state.calls.back().returnAddress;
}

bool ReachesStop(RunState& state, uint64_t instruction) {
    auto& stop = *state.stop;
    if (stop.afterInstructions) {
        return instruction == *stop.afterInstructions;
    }
    const size_t depth = state.calls.size();
    if (depth == 0 || depth <= stop.bestDepth || !FrameSetUp(state)) {
        return false;
    }
    stop.bestDepth = depth;
    stop.bestInstruction = instruction;
    return depth >= stop.goal->calls;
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
    if (ReachesStop(state, state.executed++)) {
        state.atStop = Registers(uc);
        state.stopped = true;
        uc_emu_stop(uc);
        return;
    }
    if (IsCall(uc, address)) {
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
    RunState state{uc, &stop, {}};
    shared.current = &state;
    const uint64_t budget = stop.goal ? stop.goal->budget : *stop.afterInstructions + 1;
    uc_emu_start(uc, start[kEip], 0xFFFFFFFF, 0, budget);
    shared.current = nullptr;
    if (!state.stopped) {
        return std::nullopt;
    }
    for (const auto& region : m_stacks) {
        std::vector<uint8_t> bytes(region.size);
        CheckUnicorn(uc_mem_read(uc, region.base, bytes.data(), bytes.size()), "read stack");
        m_memory.writeRaw(region.base + region.deviceOffset, bytes.data(), bytes.size());
    }
    X86RunResult run{state.atStop, {}};
    for (auto call = state.calls.rbegin(); call != state.calls.rend(); ++call) {
        run.callSites.push_back(call->site);
    }
    return run;
}

std::optional<X86RunResult> X86Runner::RunDeep(const X86Registers& start,
                                               const arm_code::DepthGoal& goal) {
    Stop search;
    search.goal = goal;
    if (auto reached = RunTo(start, search)) {
        return reached;
    }
    if (search.bestDepth == 0) {
        return std::nullopt;
    }
    Stop deepest;
    deepest.afterInstructions = search.bestInstruction;
    return RunTo(start, deepest);
}

} // namespace kinglet::emulator::x86_code
