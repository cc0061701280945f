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

PowerManager::PowerManager(DeviceLog& log, std::chrono::milliseconds suspendTime)
    : log_(log), suspendTime_(suspendTime), worker_([this] { worker(); }) {}

PowerManager::~PowerManager() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    worker_.join();
}

void PowerManager::enter(PowerState next, const std::string& why) {
    // Called with the lock held.
    state_ = next;
    pending_.push_back(next);
    if (next == PowerState::Rebooting)
        rebootWanted_ = true;
    if (next == PowerState::Suspended)
        resumeAt_ = std::chrono::steady_clock::now() + suspendTime_;
    log_.record("power", std::string("device ") + powerStateName(next) + " (" + why + ")");
    wake_.notify_all();
}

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
    std::lock_guard lock(mutex_);
    if (state_ == PowerState::Off || state_ == PowerState::Rebooting)
        return 0;
    if (next == state_)
        return 0;
    enter(next, flags);
    return 0;
}

void PowerManager::powerKey() {
    std::lock_guard lock(mutex_);
    if (state_ != PowerState::On) {
        log_.record("power", "power-off key ignored while the device is " +
                                 std::string(powerStateName(state_)));
        return;
    }
    enter(PowerState::Suspended, "power-off key");
}

void PowerManager::reboot(const std::string& reason) {
    std::lock_guard lock(mutex_);
    if (state_ == PowerState::Off || state_ == PowerState::Rebooting)
        return;
    enter(PowerState::Rebooting, reason);
}

PowerState PowerManager::state() const {
    std::lock_guard lock(mutex_);
    return state_;
}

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
    std::lock_guard lock(mutex_);
    listeners_.push_back(std::move(listener));
}

void PowerManager::setRebootHandler(std::function<void()> handler) {
    std::lock_guard lock(mutex_);
    rebootHandler_ = std::move(handler);
}

void PowerManager::worker() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (!pending_.empty()) {
            auto announced = std::move(pending_);
            pending_.clear();
            auto listeners = listeners_;
            lock.unlock();
            for (auto state : announced) {
                for (auto& listener : listeners)
                    listener(state);
            }
            lock.lock();
            continue;
        }
        if (rebootWanted_) {
            rebootWanted_ = false;
            auto handler = rebootHandler_;
            lock.unlock();
            if (handler)
                handler();
            lock.lock();
            enter(PowerState::On, "rebooted");
            continue;
        }
        if (state_ == PowerState::Suspended) {
            if (wake_.wait_until(lock, resumeAt_) == std::cv_status::timeout &&
                state_ == PowerState::Suspended && std::chrono::steady_clock::now() >= resumeAt_) {
                enter(PowerState::On, "resumed");
            }
            continue;
        }
        wake_.wait(lock);
    }
}

} // namespace kinglet::emulator
