// Runs x86 code of the device's memory on Unicorn until its calls are deep
// enough (as ArmRunner::RunDeep does for ARM code), keeping the call sites of
// the calls not yet returned, and copies the stack it wrote back.
#pragma once

#include "arm_runner.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace kinglet::emulator::x86_code {

// Eax, Ebx, Ecx, Edx, Esi, Edi, Ebp, Esp, Eip, EFlags.
using X86Registers = std::array<uint32_t, 10>;
inline constexpr int kEax = 0, kEbx = 1, kEcx = 2, kEdx = 3, kEsi = 4, kEdi = 5, kEbp = 6, kEsp = 7,
                     kEip = 8, kEFlags = 9;

struct X86RunResult {
    X86Registers registers{};
    std::vector<uint32_t> callSites; // innermost first, each its CALL's address
};

class X86Runner {
public:
    explicit X86Runner(AddressSpace& memory) : m_memory(memory) {}

    void AddCode(arm_code::Region region) { m_code.push_back(region); }
    void AddStack(arm_code::Region region) { m_stacks.push_back(region); }

    // The depth is reached where the innermost function has pushed Ebp and
    // pointed Ebp at it, the return address above it. No value when no
    // instruction under a call had that frame set up.
    std::optional<X86RunResult> RunDeep(const X86Registers& start, const arm_code::DepthGoal& goal);

    struct Stop;

private:
    std::optional<X86RunResult> RunTo(const X86Registers& start, Stop& stop);

    AddressSpace& m_memory;
    std::vector<arm_code::Region> m_code;
    std::vector<arm_code::Region> m_stacks;
};

} // namespace kinglet::emulator::x86_code
