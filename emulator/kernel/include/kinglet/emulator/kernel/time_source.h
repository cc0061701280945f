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
  uint64_t nowMs() const override { return now_.load(); }
  void advance(uint64_t ms) { now_ += ms; }

 private:
  std::atomic<uint64_t> now_{0};
};

}  // namespace kinglet::emulator
