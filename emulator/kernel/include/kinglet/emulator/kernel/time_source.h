#pragma once
// The one clock the kernel reads: tick count and thread time accrual come
// from it, so tests can drive time by hand.

#include <atomic>
#include <cstdint>

namespace kinglet::emulator {

class TimeSource {
public:
    virtual ~TimeSource() = default;
    // Milliseconds on a monotonic clock with an arbitrary origin.
    virtual uint64_t nowMs() const = 0;
};

class SteadyTimeSource final : public TimeSource {
public:
    uint64_t nowMs() const override;
};

// The host's steady clock run `speed` times as fast, moved on at will: device
// time for a device that lives faster than real time, or starts later in its day.
class ScaledTimeSource final : public TimeSource {
public:
    explicit ScaledTimeSource(double speed = 1.0);
    uint64_t nowMs() const override;
    void Advance(uint64_t ms) { m_advancedMs += ms; }
    double Speed() const { return m_speed; }

private:
    double m_speed;
    uint64_t m_startMs;
    std::atomic<uint64_t> m_advancedMs{0};
};

class ManualTimeSource final : public TimeSource {
public:
    uint64_t nowMs() const override { return m_now.load(); }
    void advance(uint64_t ms) { m_now += ms; }

private:
    std::atomic<uint64_t> m_now{0};
};

} // namespace kinglet::emulator
