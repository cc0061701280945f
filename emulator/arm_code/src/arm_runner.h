// Runs ARM-mode or Thumb code of the device's memory on Unicorn until a chosen
// instruction (or until its calls are deep enough), keeping the call chain it
// executed (the call sites of the calls not yet returned), and copies the
// stack it wrote back to the device.
#pragma once

#include "kinglet/emulator/memory/address_space.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace kinglet::emulator::arm_code {

// R0 to R12, Sp, Lr, Pc, Psr: the order of a thread object's saved context.
using ArmRegisters = std::array<uint32_t, 17>;
inline constexpr int kSp = 13, kLr = 14, kPc = 15, kPsr = 16;

struct Region {
    uint32_t base = 0; // where the code sees it
    uint32_t size = 0;
    // Added to base to give the device address it is copied from (a slot's
    // image seen at its slot 0 alias, as the running process sees it).
    uint32_t deviceOffset = 0;
};

struct RunResult {
    ArmRegisters registers{};
    // The call sites of unreturned calls, innermost first (each the address
    // of its BL or BLX).
    std::vector<uint32_t> callSites;
};

// When a run that looks for depth stops: at the first instruction, within
// the budget, where this many calls are unreturned and the innermost
// function has set up its frame record (R11 points at the saved R11 with the
// return address above it). Short of that, the run stops at the deepest such
// point it passed.
struct DepthGoal {
    size_t calls = 0;
    uint64_t budget = 0; // instructions
};

// Writes one word of the running processor's memory.
using WordWriter = std::function<void(uint32_t address, uint32_t value)>;

// A trap: called when the Pc reaches its address, may change the registers
// and the memory (to send the call on elsewhere, as the kernel does).
struct Trap {
    uint32_t address = 0;
    std::function<void(ArmRegisters&, const WordWriter&)> handler;
};

class ArmRunner {
public:
    explicit ArmRunner(AddressSpace& memory) : m_memory(memory) {}

    // Code regions are copied in; stack regions are copied in and, after the
    // run, back out.
    void AddCode(Region region) { m_code.push_back(region); }
    void AddStack(Region region) { m_stacks.push_back(region); }
    void AddTrap(Trap trap) { m_traps.push_back(std::move(trap)); }

    // Runs from the registers' Pc (Thumb code when the Psr's T bit is set)
    // until the Pc reaches stopAt.
    RunResult Run(const ArmRegisters& start, uint32_t stopAt);
    // Runs until the goal's depth; no value when no instruction of the run
    // had a frame record set up under a call.
    std::optional<RunResult> RunDeep(const ArmRegisters& start, const DepthGoal& goal);

    struct Stop; // what ends a run

private:
    std::optional<RunResult> RunTo(const ArmRegisters& start, Stop& stop);

    AddressSpace& m_memory;
    std::vector<Region> m_code;
    std::vector<Region> m_stacks;
    std::vector<Trap> m_traps;
};

} // namespace kinglet::emulator::arm_code
