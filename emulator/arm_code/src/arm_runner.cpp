#include "arm_runner.h"

#include "run_points.h"
#include "unicorn_engine.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <unicorn/unicorn.h>

namespace kinglet::emulator::arm_code {
namespace {

constexpr uint32_t kTrapPage = 0xF000F000;
constexpr uint32_t kTrapPageSize = 0x1000;
constexpr uint64_t kMaxInstructions = 100000;

void Check(uc_err error, const char* what) {
    CheckUnicorn(error, what);
}

int RegisterId(int reg) {
    switch (reg) {
    case kSp:
        return UC_ARM_REG_SP;
    case kLr:
        return UC_ARM_REG_LR;
    case kPc:
        return UC_ARM_REG_PC;
    case kPsr:
        return UC_ARM_REG_CPSR;
    default:
        // Unicorn numbers R0 to R12 consecutively, so 0 to 12 can simply be added.
        return UC_ARM_REG_R0 + reg;
    }
}

// The ARM engine: its registers in the order of a thread object's context.
class Engine : public UnicornEngine {
public:
    Engine() : UnicornEngine(UC_ARCH_ARM, UC_MODE_ARM) {}

    void SetRegisters(const ArmRegisters& registers) {
        // The mode goes first: a mode change swaps the banked Sp and Lr.
        uint32_t psr = registers[kPsr];
        Check(uc_reg_write(get(), UC_ARM_REG_CPSR, &psr), "psr");
        for (int reg = 0; reg <= kPc; ++reg) {
            uint32_t value = registers[reg];
            Check(uc_reg_write(get(), RegisterId(reg), &value), "register");
        }
    }

    ArmRegisters Registers() const {
        ArmRegisters registers{};
        for (int reg = 0; reg <= kPsr; ++reg) {
            uc_reg_read(get(), RegisterId(reg), &registers[reg]);
        }
        return registers;
    }
};

constexpr uint32_t kThumbBit = 0x20; // the Psr's T bit
constexpr int kFramePointer = 11;

// The length of a call instruction at the address, 0 when it is none:
// BL or BLX in ARM state; BL, BLX immediate or BLX register in Thumb state.
uint32_t CallLength(const Engine& engine, uint32_t address, bool thumb) {
    if (!thumb) {
        const uint32_t word = engine.Word(address);
        const bool call =
            (word & 0x0F000000u) == 0x0B000000u || (word & 0x0FFFFFF0u) == 0x012FFF30u;
        return call ? 4 : 0;
    }
    const uint32_t pair = engine.Word(address);
    const uint32_t first = pair & 0xFFFFu, second = pair >> 16;
    if ((first & 0xFF87u) == 0x4780u)
        return 2;
    const bool wide = (first & 0xF800u) == 0xF000u;
    return wide && ((second & 0xD000u) == 0xD000u || (second & 0xD001u) == 0xC000u) ? 4 : 0;
}

} // namespace

struct ArmRunner::Stop {
    std::optional<uint32_t> atAddress;
    std::optional<DepthGoal> goal;
    size_t bestDepth = 0; // of the goal's run: the deepest point with a frame record
};

namespace {

using Point = RunPoint<ArmRegisters>;

struct RunState {
    Engine* engine;
    const std::vector<Trap>* traps;
    const std::vector<Region>* stacks;
    ArmRunner::Stop* stop;
    std::vector<Call> calls; // outermost first
    bool stopped = false;
    Point atStop;
    Point deepest; // of a goal's run that has not reached it
};

Point Here(const RunState& state) {
    return {state.engine->Registers(), state.calls, state.engine->Read(*state.stacks)};
}

// The innermost function has pushed its frame record: R11 points at the
// saved R11, with the return address of the innermost call above it.
bool FrameRecordSetUp(const RunState& state) {
    if (state.calls.empty())
        return false;
    uint32_t frame = 0;
    uc_reg_read(state.engine->get(), UC_ARM_REG_R11, &frame);
    uint32_t saved = 0;
    if (frame == 0 || !state.engine->Read(frame + 4, &saved, 4))
        return false;
    return (saved & ~1u) == state.calls.back().returnAddress;
}

bool ReachesStop(RunState& state, uint32_t address) {
    auto& stop = *state.stop;
    if (stop.atAddress && address == *stop.atAddress)
        return true;
    return stop.goal && ReachesDepth(
                            state.calls.size(), stop.goal->calls, stop.bestDepth, state.deepest,
                            [&] { return FrameRecordSetUp(state); }, [&] { return Here(state); });
}

// An engine with its instruction hook, kept for the runs of a host thread:
// opening an engine, and adding a hook (which drops the translated code),
// cost far more than a run.
struct SharedEngine {
    SharedEngine();
    Engine engine;
    RunState* current = nullptr; // the run under way
};

void OnInstruction(uc_engine* uc, uint64_t address64, uint32_t, void* data) {
    auto* shared = static_cast<SharedEngine*>(data);
    if (shared->current == nullptr) {
        return;
    }
    auto& state = *shared->current;
    const auto address = static_cast<uint32_t>(address64);
    while (!state.calls.empty() && address == state.calls.back().returnAddress) {
        state.calls.pop_back();
    }
    if (ReachesStop(state, address)) {
        state.atStop = Here(state);
        state.stopped = true;
        uc_emu_stop(uc);
        return;
    }
    for (const Trap& trap : *state.traps) {
        if (trap.address == address) {
            ArmRegisters registers = state.engine->Registers();
            const WordWriter write = [uc](uint32_t at, uint32_t value) {
                Check(uc_mem_write(uc, at, &value, 4), "trap write");
            };
            trap.handler(registers, write);
            state.engine->SetRegisters(registers);
            return;
        }
    }
    uint32_t psr = 0;
    uc_reg_read(uc, UC_ARM_REG_CPSR, &psr);
    if (const uint32_t length = CallLength(*state.engine, address, (psr & kThumbBit) != 0)) {
        state.calls.push_back({address, address + length});
    }
}

SharedEngine::SharedEngine() {
    uc_hook hook = 0;
    Check(uc_hook_add(engine.get(), &hook, UC_HOOK_CODE, reinterpret_cast<void*>(&OnInstruction),
                      this, 1, 0),
          "hook");
}

SharedEngine& Shared() {
    thread_local SharedEngine shared;
    return shared;
}

} // namespace

std::optional<RunResult> ArmRunner::RunTo(const ArmRegisters& start, Stop& stop) {
    SharedEngine& shared = Shared();
    Engine& engine = shared.engine;
    engine.BeginMapping();
    for (const Region& region : m_code) {
        engine.Map(region, m_memory);
    }
    for (const Region& region : m_stacks) {
        engine.Map(region, m_memory);
    }
    if (!m_traps.empty()) {
        engine.Map({kTrapPage, kTrapPageSize, 0}, m_memory);
    }
    engine.EndMapping();
    engine.SetRegisters(start);
    RunState state{&engine, &m_traps, &m_stacks, &stop, {}};
    shared.current = &state;
    const bool thumb = (start[kPsr] & kThumbBit) != 0;
    const uint64_t budget = stop.goal ? stop.goal->budget : kMaxInstructions;
    const uc_err result =
        uc_emu_start(engine.get(), start[kPc] | (thumb ? 1u : 0u), 0xFFFFFFFF, 0, budget);
    shared.current = nullptr;
    if (!state.stopped) {
        // A search for depth may run off its code or its budget: it stops at
        // the deepest point it passed.
        if (stop.goal && stop.bestDepth == 0)
            return std::nullopt;
        if (!stop.goal) {
            Check(result, "run");
            throw std::runtime_error("ARM code run: the stop point was never reached");
        }
        state.atStop = std::move(state.deepest);
    }
    return RunResultAt<RunResult>(m_memory, m_stacks, state.atStop);
}

RunResult ArmRunner::Run(const ArmRegisters& start, uint32_t stopAt) {
    Stop stop;
    stop.atAddress = stopAt;
    return *RunTo(start, stop);
}

std::optional<RunResult> ArmRunner::RunDeep(const ArmRegisters& start, const DepthGoal& goal) {
    Stop search;
    search.goal = goal;
    return RunTo(start, search);
}

} // namespace kinglet::emulator::arm_code
