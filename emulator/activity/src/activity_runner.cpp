#include "kinglet/emulator/activity/activity_runner.h"

#include <algorithm>
#include <chrono>

namespace kinglet::emulator {

namespace {

// A device clock moved on by hand is noticed within this much real time.
constexpr std::chrono::milliseconds kLongestSleep{60000};

} // namespace

ActivityRunner::ActivityRunner(ActivityScheduler& scheduler, Kernel& kernel, double speed)
    : m_scheduler(scheduler), m_kernel(kernel), m_speed(speed > 0 ? speed : 1.0),
      m_thread([this] { Run(); }) {}

ActivityRunner::~ActivityRunner() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void ActivityRunner::Run() {
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        const uint64_t now = m_kernel.DeviceTimeMs();
        const uint64_t next = m_scheduler.NextEventMs();
        if (next <= now) {
            lock.unlock();
            m_scheduler.AdvanceTo(now);
            lock.lock();
            continue;
        }
        const double realMs = static_cast<double>(next - now) / m_speed;
        const auto sleep = std::min<std::chrono::milliseconds>(
            kLongestSleep, std::chrono::milliseconds(static_cast<int64_t>(realMs) + 1));
        m_wake.wait_for(lock, sleep, [this] { return m_stopping; });
    }
}

} // namespace kinglet::emulator
