#pragma once
// The activity's random numbers: SplitMix64, the same sequence on every
// machine and library (the standard distributions are not), one stream per
// pattern so that a pattern's draws do not depend on the others.

#include "kinglet/emulator/profiles/activity_decl.h"

#include <cstdint>

namespace kinglet::emulator {

class ActivityRandom {
public:
    ActivityRandom(uint64_t seed, uint64_t stream) : m_state(seed ^ (stream * kGamma)) { Next(); }

    uint64_t Next() {
        uint64_t z = (m_state += kGamma);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    uint32_t Draw(const ActivityRange& range) {
        const uint64_t span = uint64_t{range.high} - range.low + 1;
        return range.low + static_cast<uint32_t>(Next() % span);
    }
    // True one time in `n` (never for 0).
    bool OneIn(uint32_t n) { return n != 0 && Next() % n == 0; }

private:
    static constexpr uint64_t kGamma = 0x9E3779B97F4A7C15ull;
    uint64_t m_state;
};

} // namespace kinglet::emulator
