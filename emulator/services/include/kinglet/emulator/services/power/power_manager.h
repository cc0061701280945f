#pragma once
// The device's power state. Leaving "on" ends every session (the connection
// service closes its streams); a reset reboots the device; a suspend resumes
// by itself after a while; off stays off until the power button switches the
// device on again, which boots it as a reset does.
// The connection service reads state() (or listens) to tell that the device
// is off or rebooting and report it unreachable.

#include "kinglet/emulator/services/diagnostics/device_log.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kinglet::emulator {

namespace powerflag {
inline constexpr uint32_t kOn = 0x00010000;
inline constexpr uint32_t kOff = 0x00020000;
inline constexpr uint32_t kCritical = 0x00040000;
inline constexpr uint32_t kBoot = 0x00080000;
inline constexpr uint32_t kIdle = 0x00100000;
inline constexpr uint32_t kSuspend = 0x00200000;
inline constexpr uint32_t kReset = 0x00800000;
inline constexpr uint32_t kForce = 0x1000;
} // namespace powerflag

enum class PowerState { On, Suspended, Rebooting, Off };
const char* powerStateName(PowerState state);

class PowerManager {
public:
    using Listener = std::function<void(PowerState)>;

    PowerManager(DeviceLog& log, std::chrono::milliseconds suspendTime = std::chrono::seconds(3));
    ~PowerManager();
    PowerManager(const PowerManager&) = delete;
    PowerManager& operator=(const PowerManager&) = delete;

    // The platform's call: a state by name ("On", "Suspend", "Off", "Reset",
    // "Reboot", "ColdReboot", any case) or by its flag. 0, or 87 for an
    // unknown state. Off and reset cannot be undone by a later call.
    uint32_t setSystemPowerState(std::u16string_view name, uint32_t stateFlags, uint32_t options);
    PowerState state() const;
    std::u16string stateName() const;
    uint32_t stateFlags() const;

    // The power-off key: suspends a running device; nothing while a change is
    // under way.
    void powerKey();
    // The power button of a device that is not on: an off device boots (as
    // after a reset) and a suspended one resumes; nothing otherwise.
    void powerOn(const std::string& reason);
    // A reboot asked by the board (kernel I/O control) rather than by a state.
    void reboot(const std::string& reason);

    // Who hears of changes: every listener with each new state, called on the
    // manager's worker thread, never under its lock. Sessions end on any state
    // but On.
    void addListener(Listener listener);
    // Rebooting the device from its profile; when it returns the device is on.
    void setRebootHandler(std::function<void()> handler);

private:
    void enter(PowerState next, const std::string& why);
    void worker();

    DeviceLog& m_log;
    std::chrono::milliseconds m_suspendTime;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    PowerState m_state = PowerState::On;
    std::vector<PowerState> m_pending; // states to announce, in order
    bool m_rebootWanted = false;
    std::chrono::steady_clock::time_point m_resumeAt{};
    bool m_stopping = false;
    std::vector<Listener> m_listeners;
    std::function<void()> m_rebootHandler;
    std::thread m_worker;
};

} // namespace kinglet::emulator
