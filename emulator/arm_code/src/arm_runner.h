// Runs ARM-mode code of the device's memory on Unicorn until a chosen
// instruction, keeping the call chain it executed (the call sites of the
// calls not yet returned), and copies the stack it wrote back to the device.
#pragma once

#include "kinglet/emulator/memory/address_space.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace kinglet::emulator::arm_code {

// R0 to R12, Sp, Lr, Pc, Psr: the order of a thread object's saved context.
using ArmRegisters = std::array<uint32_t, 17>;
inline constexpr int kSp = 13, kLr = 14, kPc = 15, kPsr = 16;

struct Region {
    uint32_t base = 0;
    uint32_t size = 0;
};

struct RunResult {
    ArmRegisters registers{};
    // The call sites of unreturned calls, innermost first (each the address
    // of its BL or BLX).
    std::vector<uint32_t> callSites;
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

    // Runs from the registers' Pc until the Pc reaches stopAt.
    RunResult Run(const ArmRegisters& start, uint32_t stopAt);

private:
    AddressSpace& m_memory;
    std::vector<Region> m_code;
    std::vector<Region> m_stacks;
    std::vector<Trap> m_traps;
};

} // namespace kinglet::emulator::arm_code
