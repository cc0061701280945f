#include "kinglet/emulator/services/power/power_manager.h"

#include "kinglet/protocol/text.h"

namespace kinglet::emulator {

const char* powerStateName(PowerState state) {
    switch (state) {
    case PowerState::On:
        return "on";
    case PowerState::Suspended:
        return "suspended";
    case PowerState::Rebooting:
        return "rebooting";
    case PowerState::Off:
        return "off";
    }
    return "?";
}

// The thread starts inside the initializer list, so the other members that worker() uses must be
// declared ahead of m_worker.
PowerManager::PowerManager(DeviceLog& log, std::chrono::milliseconds suspendTime)
    : m_log(log), m_suspendTime(suspendTime), m_worker([this] { worker(); }) {}

// The flag is set under the lock so that worker() cannot miss it between its check and its wait.
// Changes still queued at that point are not announced.
PowerManager::~PowerManager() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_worker.join();
}

void PowerManager::enter(PowerState next, const std::string& why) {
    // Called with the lock held.
    m_state = next;
    m_pending.push_back(next);
    if (next == PowerState::Rebooting)
        m_rebootWanted = true;
    if (next == PowerState::Suspended)
        m_resumeAt = std::chrono::steady_clock::now() + m_suspendTime;
    m_log.record("power", std::string("device ") + powerStateName(next) + " (" + why + ")");
    m_wake.notify_all();
}

// A non-empty name decides alone; the flags then only appear in the log text. With an empty name
// the order of the tests matters: reset and off together give a reboot. An unknown name, or no
// known flag, returns 87.
uint32_t PowerManager::setSystemPowerState(std::u16string_view name, uint32_t stateFlags,
                                           uint32_t options) {
    PowerState next;
    if (!name.empty()) {
        if (protocol::EqualsDeviceName(name, u"On"))
            next = PowerState::On;
        else if (protocol::EqualsDeviceName(name, u"Suspend"))
            next = PowerState::Suspended;
        else if (protocol::EqualsDeviceName(name, u"Off"))
            next = PowerState::Off;
        else if (protocol::EqualsDeviceName(name, u"Reset") ||
                 protocol::EqualsDeviceName(name, u"Reboot") ||
                 protocol::EqualsDeviceName(name, u"ColdReboot"))
            next = PowerState::Rebooting;
        else
            return 87;
    } else if (stateFlags & powerflag::kReset) {
        next = PowerState::Rebooting;
    } else if (stateFlags & powerflag::kOff) {
        next = PowerState::Off;
    } else if (stateFlags & powerflag::kSuspend) {
        next = PowerState::Suspended;
    } else if (stateFlags & powerflag::kOn) {
        next = PowerState::On;
    } else {
        return 87;
    }
    char flags[48];
    std::snprintf(flags, sizeof flags, "state 0x%08X, options 0x%X%s", stateFlags, options,
                  (options & powerflag::kForce) ? ", forced" : "");
    std::lock_guard lock(m_mutex);
    // No path here leaves Off, and a reboot ends only in worker(), so requests in these states are
    // dropped but still return 0.
    if (m_state == PowerState::Off || m_state == PowerState::Rebooting)
        return 0;
    // A repeated suspend stops here too, so it does not push m_resumeAt further out.
    if (next == m_state)
        return 0;
    enter(next, flags);
    return 0;
}

void PowerManager::powerKey() {
    std::lock_guard lock(m_mutex);
    if (m_state != PowerState::On) {
        m_log.record("power", "power-off key ignored while the device is " +
                                  std::string(powerStateName(m_state)));
        return;
    }
    enter(PowerState::Suspended, "power-off key");
}

void PowerManager::powerOn(const std::string& reason) {
    std::lock_guard lock(m_mutex);
    if (m_state == PowerState::Off)
        enter(PowerState::Rebooting, reason);
    else if (m_state == PowerState::Suspended)
        enter(PowerState::On, reason);
}

void PowerManager::reboot(const std::string& reason) {
    std::lock_guard lock(m_mutex);
    if (m_state == PowerState::Off || m_state == PowerState::Rebooting)
        return;
    enter(PowerState::Rebooting, reason);
}

PowerState PowerManager::state() const {
    std::lock_guard lock(m_mutex);
    return m_state;
}

// These spellings are ones that setSystemPowerState() accepts, unlike the log words from
// powerStateName().
std::u16string PowerManager::stateName() const {
    switch (state()) {
    case PowerState::On:
        return u"On";
    case PowerState::Suspended:
        return u"Suspend";
    case PowerState::Rebooting:
        return u"Reboot";
    case PowerState::Off:
        return u"Off";
    }
    return {};
}

uint32_t PowerManager::stateFlags() const {
    switch (state()) {
    case PowerState::On:
        return powerflag::kOn;
    case PowerState::Suspended:
        return powerflag::kSuspend;
    case PowerState::Rebooting:
        return powerflag::kReset;
    case PowerState::Off:
        return powerflag::kOff;
    }
    return 0;
}

void PowerManager::addListener(Listener listener) {
    std::lock_guard lock(m_mutex);
    m_listeners.push_back(std::move(listener));
}

void PowerManager::setRebootHandler(std::function<void()> handler) {
    std::lock_guard lock(m_mutex);
    m_rebootHandler = std::move(handler);
}

void PowerManager::worker() {
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        // Announcements come before the reboot step, so listeners hear Rebooting before the
        // handler runs and On after it. Changes made while they run collect in m_pending for the
        // next pass.
        if (!m_pending.empty()) {
            auto announced = std::move(m_pending);
            m_pending.clear();
            auto listeners = m_listeners;
            lock.unlock();
            for (auto state : announced) {
                for (auto& listener : listeners)
                    listener(state);
            }
            lock.lock();
            continue;
        }
        if (m_rebootWanted) {
            m_rebootWanted = false;
            auto handler = m_rebootHandler;
            lock.unlock();
            if (handler)
                handler();
            lock.lock();
            enter(PowerState::On, "rebooted");
            continue;
        }
        if (m_state == PowerState::Suspended) {
            // After a timeout the state and deadline are tested again, because while the thread
            // was getting the lock back the device may have resumed and been suspended anew with a
            // later m_resumeAt.
            if (m_wake.wait_until(lock, m_resumeAt) == std::cv_status::timeout &&
                m_state == PowerState::Suspended &&
                std::chrono::steady_clock::now() >= m_resumeAt) {
                enter(PowerState::On, "resumed");
            }
            continue;
        }
        m_wake.wait(lock);
    }
}

} // namespace kinglet::emulator
