#pragma once
// Runs a scheduler at the pace of the device's clock on a thread of its own:
// it sleeps until the next event is due (the clock may run faster than real
// time by `speed`) and applies what is due, so an idle device costs a wake-up
// per event and nothing between.

#include "kinglet/emulator/activity/activity_scheduler.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace kinglet::emulator {

class ActivityRunner {
public:
    ActivityRunner(ActivityScheduler& scheduler, Kernel& kernel, double speed);
    ~ActivityRunner(); // stops the thread
    ActivityRunner(const ActivityRunner&) = delete;
    ActivityRunner& operator=(const ActivityRunner&) = delete;

private:
    void Run();

    ActivityScheduler& m_scheduler;
    Kernel& m_kernel;
    double m_speed;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace kinglet::emulator
