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

class ManualTimeSource final : public TimeSource {
public:
    uint64_t nowMs() const override { return m_now.load(); }
    void advance(uint64_t ms) { m_now += ms; }

private:
    std::atomic<uint64_t> m_now{0};
};

} // namespace kinglet::emulator
