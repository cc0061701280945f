/*
 * Executes ARM code on a fresh Unicorn engine for each run, working on copies of the given code
 * and stack regions. A hook called before each instruction steers the run: it drops finished
 * calls, stops at the chosen address, hands trap addresses to their handlers and records new
 * calls. It leaves its results in a state object that the run reads once emulation ends. Stacks
 * are copied back only after the stop point was reached; writes to code regions are dropped with
 * the engine.
 */
#include "arm_runner.h"

#include <stdexcept>
#include <string>
#include <unicorn/unicorn.h>

namespace kinglet::emulator::arm_code {
namespace {

constexpr uint32_t kTrapPage = 0xF000F000;
constexpr uint32_t kTrapPageSize = 0x1000;
constexpr uint64_t kMaxInstructions = 100000;

void Check(uc_err error, const char* what) {
    if (error != UC_ERR_OK) {
        throw std::runtime_error(std::string("ARM code run: ") + what + ": " + uc_strerror(error));
    }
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

class Engine {
public:
    Engine() { Check(uc_open(UC_ARCH_ARM, UC_MODE_ARM, &m_uc), "open"); }
    ~Engine() { uc_close(m_uc); }
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;
    uc_engine* get() const { return m_uc; }

    void Map(Region region, const AddressSpace& memory) {
        Check(uc_mem_map(m_uc, region.base, region.size, UC_PROT_ALL), "map");
        std::vector<uint8_t> bytes(region.size);
        memory.readRaw(region.base, bytes.data(), bytes.size());
        Check(uc_mem_write(m_uc, region.base, bytes.data(), bytes.size()), "write");
    }

    void SetRegisters(const ArmRegisters& registers) {
        // The mode goes first: a mode change swaps the banked Sp and Lr.
        uint32_t psr = registers[kPsr];
        Check(uc_reg_write(m_uc, UC_ARM_REG_CPSR, &psr), "psr");
        for (int reg = 0; reg <= kPc; ++reg) {
            uint32_t value = registers[reg];
            Check(uc_reg_write(m_uc, RegisterId(reg), &value), "register");
        }
    }

    ArmRegisters Registers() const {
        ArmRegisters registers{};
        for (int reg = 0; reg <= kPsr; ++reg) {
            uc_reg_read(m_uc, RegisterId(reg), &registers[reg]);
        }
        return registers;
    }

    // Gives 0 when the address cannot be read, which IsCall does not take for a call.
    uint32_t Word(uint32_t address) const {
        uint32_t word = 0;
        uc_mem_read(m_uc, address, &word, 4);
        return word;
    }

private:
    uc_engine* m_uc = nullptr;
};

bool IsCall(uint32_t word) {
    // Matches BL and register BLX whatever their condition: 0xEB000002 masks to 0x0B000000. A BL
    // whose condition fails is recorded too, but the hook drops it at the next word.
    return (word & 0x0F000000u) == 0x0B000000u || (word & 0x0FFFFFF0u) == 0x012FFF30u;
}

struct RunState {
    Engine* engine;
    const std::vector<Trap>* traps;
    uint32_t stopAt;
    std::vector<uint32_t> calls; // outermost first
    bool stopped = false;
    ArmRegisters atStop{};
};

void OnInstruction(uc_engine* uc, uint64_t address64, uint32_t, void* data) {
    auto& state = *static_cast<RunState*>(data);
    const auto address = static_cast<uint32_t>(address64);
    while (!state.calls.empty() && address == state.calls.back() + 4) {
        state.calls.pop_back();
    }
    // Stops before this instruction runs and ahead of the trap search, so a trap at the same
    // address is not called and a call here is not recorded.
    if (address == state.stopAt) {
        state.atStop = state.engine->Registers();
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
            // Pc is written back with the rest, so execution goes on where the handler pointed it.
            state.engine->SetRegisters(registers);
            return;
        }
    }
    if (IsCall(state.engine->Word(address))) {
        state.calls.push_back(address);
    }
}

} // namespace

RunResult ArmRunner::Run(const ArmRegisters& start, uint32_t stopAt) {
    Engine engine;
    for (const Region& region : m_code) {
        engine.Map(region, m_memory);
    }
    for (const Region& region : m_stacks) {
        engine.Map(region, m_memory);
    }
    // The engine can fetch only from mapped memory, so a trap address outside the given regions
    // must lie in this page.
    if (!m_traps.empty()) {
        Check(uc_mem_map(engine.get(), kTrapPage, kTrapPageSize, UC_PROT_ALL), "map traps");
    }
    engine.SetRegisters(start);
    RunState state{&engine, &m_traps, stopAt, {}};
    uc_hook hook = 0;
    Check(uc_hook_add(engine.get(), &hook, UC_HOOK_CODE, reinterpret_cast<void*>(&OnInstruction),
                      &state, 1, 0),
          "hook");
    const uc_err result = uc_emu_start(engine.get(), start[kPc], 0xFFFFFFFF, 0, kMaxInstructions);
    uc_hook_del(engine.get(), hook);
    Check(result, "run");
    // Using up the instruction limit is no error to Unicorn, so this flag alone tells a finished
    // run from a runaway one.
    if (!state.stopped) {
        throw std::runtime_error("ARM code run: the stop point was never reached");
    }
    for (const Region& region : m_stacks) {
        std::vector<uint8_t> bytes(region.size);
        Check(uc_mem_read(engine.get(), region.base, bytes.data(), bytes.size()), "read stack");
        m_memory.writeRaw(region.base, bytes.data(), bytes.size());
    }
    // The hook appends each deeper call at the end, so reading backwards puts the innermost site
    // first.
    return {state.atStop, {state.calls.rbegin(), state.calls.rend()}};
}

} // namespace kinglet::emulator::arm_code
