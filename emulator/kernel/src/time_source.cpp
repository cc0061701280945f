#include "kinglet/emulator/kernel/time_source.h"

#include <chrono>

namespace kinglet::emulator {

uint64_t SteadyTimeSource::nowMs() const {
    using namespace std::chrono;
    return static_cast<uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

ScaledTimeSource::ScaledTimeSource(double speed)
    : m_speed(speed), m_startMs(SteadyTimeSource().nowMs()) {}

uint64_t ScaledTimeSource::nowMs() const {
    const uint64_t real = SteadyTimeSource().nowMs() - m_startMs;
    return static_cast<uint64_t>(static_cast<double>(real) * m_speed) + m_advancedMs.load();
}

} // namespace kinglet::emulator
