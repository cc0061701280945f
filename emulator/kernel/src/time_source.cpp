/*
 * Reads the monotonic steady clock in milliseconds; its epoch is arbitrary, so only differences
 * between readings carry meaning.
 */
#include "kinglet/emulator/kernel/time_source.h"

#include <chrono>

namespace kinglet::emulator {

uint64_t SteadyTimeSource::nowMs() const {
    using namespace std::chrono;
    return static_cast<uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

} // namespace kinglet::emulator
