#include "kinglet/emulator/services/devices/device_manager.h"

#include "kinglet/emulator/services/diagnostics/device_log.h"
#include "kinglet/protocol/text.h"

#include <algorithm>
#include <cstdio>

namespace kinglet::emulator {
namespace {

constexpr std::u16string_view kBuiltIn = u"Drivers\\BuiltIn";
constexpr std::u16string_view kActive = u"Drivers\\Active";
constexpr uint32_t kDeviceInUse = 2404;
constexpr uint32_t kNoLoadFlag = 4;

std::string narrow(std::u16string_view text) {
    return protocol::Utf16ToUtf8(text);
}

std::u16string withColon(std::u16string_view name) {
    std::u16string full(name);
    if (full.empty() || full.back() != u':')
        full += u':';
    return full;
}

} // namespace

DeviceManager::DeviceManager(RegistryHive& registry, DeviceLog& log, Kernel* kernel)
    : registry_(registry), log_(log), kernel_(kernel) {}

void DeviceManager::registerDriver(std::u16string_view library, DriverControl control) {
    std::lock_guard lock(mutex_);
    drivers_[protocol::FoldDeviceName(library)] = std::move(control);
}

uint32_t DeviceManager::deviceManagerProcess() const {
    if (!kernel_)
        return 0;
    for (uint32_t process : kernel_->processes()) {
        uint32_t name = kernel_->read32(process + kernel_layout::process::kName);
        if (name && protocol::EqualsDeviceName(kernel_->readText(name, 64), u"device.exe"))
            return process;
    }
    return 0;
}

void DeviceManager::boot() {
    {
        std::lock_guard lock(mutex_);
        active_.clear();
        open_.clear();
        nextActiveNumber_ = 1;
    }
    registry_.deleteKey(kHkeyLocalMachine, kActive);
    uint32_t activeKey = 0;
    registry_.createKey(kHkeyLocalMachine, kActive, activeKey);
    registry_.closeKey(activeKey);

    struct Candidate {
        uint32_t order;
        std::u16string key;
    };
    std::vector<Candidate> candidates;
    for (const auto& name : registry_.subkeyNames(kHkeyLocalMachine, kBuiltIn)) {
        std::u16string key = std::u16string(kBuiltIn) + u"\\" + name;
        if (!registry_.getString(kHkeyLocalMachine, key, u"Dll"))
            continue;
        // Drivers marked not to load at boot can still be activated later.
        if (registry_.getDword(kHkeyLocalMachine, key, u"Flags").value_or(0) & kNoLoadFlag)
            continue;
        candidates.push_back(
            {registry_.getDword(kHkeyLocalMachine, key, u"Order").value_or(0xFFFFFFFF), key});
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto& a, const auto& b) { return a.order < b.order; });
    for (const auto& candidate : candidates) {
        uint32_t error = 0;
        if (!activate(candidate.key, error)) {
            log_.record("devices", "built-in driver " + narrow(candidate.key) +
                                       " not loaded, error " + std::to_string(error));
        }
    }
}

uint32_t DeviceManager::makeRecords(ActiveDevice& device) {
    uint32_t manager = deviceManagerProcess();
    if (!manager) {
        std::lock_guard lock(mutex_);
        uint32_t handle = nextOwnHandle_;
        nextOwnHandle_ += 0x100;
        return handle;
    }
    DeviceSpec spec;
    spec.prefix = device.prefix;
    spec.index = device.index;
    spec.library = device.library;
    spec.deviceName = device.name;
    spec.deviceKey = device.activeKey;
    spec.activateId = nextActiveNumber_;
    device.record = kernel_->createDevice(manager, spec);
    if (!device.record)
        return 0;
    return kernel_->slotBase(manager) + device.record;
}

uint32_t DeviceManager::activate(std::u16string_view keyPath, uint32_t& error) {
    uint32_t key = 0;
    if (registry_.openKey(kHkeyLocalMachine, keyPath, key) != 0) {
        error = 2;
        return 0;
    }
    registry_.closeKey(key);
    ActiveDevice device;
    device.key = std::u16string(keyPath);
    device.library = registry_.getString(kHkeyLocalMachine, keyPath, u"Dll").value_or(u"");
    device.prefix = registry_.getString(kHkeyLocalMachine, keyPath, u"Prefix").value_or(u"");
    if (device.library.empty() || device.prefix.size() != 3) {
        error = 87;
        return 0;
    }
    auto index = registry_.getDword(kHkeyLocalMachine, keyPath, u"Index");
    {
        std::lock_guard lock(mutex_);
        auto taken = [&](uint32_t i) {
            auto name = device.prefix + protocol::Utf8ToUtf16(std::to_string(i)) + u":";
            return std::any_of(active_.begin(), active_.end(), [&](const auto& entry) {
                return protocol::EqualsDeviceName(entry.second.name, name);
            });
        };
        if (index) {
            if (taken(*index)) {
                error = kDeviceInUse;
                return 0;
            }
            device.index = *index;
        } else {
            device.index = 1;
            while (taken(device.index) && device.index < 10)
                ++device.index;
            if (taken(device.index)) {
                error = kDeviceInUse;
                return 0;
            }
        }
        char number[8];
        std::snprintf(number, sizeof number, "%02u", nextActiveNumber_++);
        device.activeKey = std::u16string(kActive) + u"\\" + protocol::Utf8ToUtf16(number);
    }
    device.name = device.prefix + protocol::Utf8ToUtf16(std::to_string(device.index)) + u":";
    device.handle = makeRecords(device);
    if (!device.handle) {
        error = 8;
        return 0;
    }
    registry_.setString(kHkeyLocalMachine, device.activeKey, u"Key", device.key);
    registry_.setDword(kHkeyLocalMachine, device.activeKey, u"Hnd", device.handle);
    registry_.setString(kHkeyLocalMachine, device.activeKey, u"Name", device.name);
    registry_.setDword(kHkeyLocalMachine, device.activeKey, u"ClientInfo", 0);
    log_.record("devices", "activated " + narrow(device.name) + " from " + narrow(device.key) +
                               " (" + narrow(device.library) + "), handle " +
                               hexWord(device.handle));
    std::lock_guard lock(mutex_);
    uint32_t handle = device.handle;
    active_[handle] = std::move(device);
    return handle;
}

bool DeviceManager::deactivate(uint32_t handle, uint32_t& error) {
    ActiveDevice device;
    {
        std::lock_guard lock(mutex_);
        auto it = active_.find(handle);
        if (it == active_.end()) {
            error = 6;
            return false;
        }
        device = std::move(it->second);
        active_.erase(it);
    }
    registry_.deleteKey(kHkeyLocalMachine, device.activeKey);
    log_.record("devices", "deactivated " + narrow(device.name) + ", handle " + hexWord(handle));
    return true;
}

std::vector<ActiveDevice> DeviceManager::activeDevices() const {
    std::lock_guard lock(mutex_);
    std::vector<ActiveDevice> out;
    for (const auto& [handle, device] : active_)
        out.push_back(device);
    std::sort(out.begin(), out.end(),
              [](const auto& a, const auto& b) { return a.activeKey < b.activeKey; });
    return out;
}

std::vector<std::u16string> DeviceManager::activeNames() const {
    std::vector<std::u16string> names;
    for (const auto& device : activeDevices())
        names.push_back(device.name);
    return names;
}

std::optional<ActiveDevice> DeviceManager::byName(std::u16string_view name) const {
    auto full = withColon(name);
    std::lock_guard lock(mutex_);
    for (const auto& [handle, device] : active_) {
        if (protocol::EqualsDeviceName(device.name, full))
            return device;
    }
    return std::nullopt;
}

uint32_t DeviceManager::open(std::u16string_view name, uint32_t ownerProcess, uint32_t& error) {
    auto device = byName(name);
    if (!device) {
        error = 2;
        return 0;
    }
    uint32_t handle = 0;
    bool kernelHandle = false;
    uint32_t manager = deviceManagerProcess();
    if (manager && device->record) {
        kernelHandle = true;
        std::lock_guard kernelLock(kernel_->mutex());
        uint32_t record = kernel_->createOpenDevice(manager, device->record, ownerProcess);
        if (record) {
            handle = kernel_->createHandle(HandleClass::DeviceFile, record, ownerProcess);
            kernel_->write32(kernel_->slotBase(manager) + record +
                                 kernel_layout::open_device::kKernelHandle,
                             handle);
        }
    } else {
        std::lock_guard lock(mutex_);
        handle = nextOwnHandle_;
        nextOwnHandle_ += 0x100;
    }
    if (!handle) {
        error = 8;
        return 0;
    }
    std::lock_guard lock(mutex_);
    open_[handle] = {device->handle, ownerProcess, kernelHandle};
    return handle;
}

bool DeviceManager::isOpenHandle(uint32_t handle) const {
    std::lock_guard lock(mutex_);
    return open_.count(handle) != 0;
}

bool DeviceManager::close(uint32_t handle, uint32_t ownerProcess) {
    {
        std::lock_guard lock(mutex_);
        if (!open_.erase(handle))
            return false;
    }
    if (kernel_ && deviceManagerProcess())
        kernel_->closeHandle(handle, ownerProcess);
    return true;
}

bool DeviceManager::ioControl(uint32_t handle, uint32_t control, const void* in, uint32_t inSize,
                              void* out, uint32_t outSize, uint32_t* returned, uint32_t& error) {
    DriverControl driver;
    std::string name;
    {
        std::lock_guard lock(mutex_);
        auto opened = open_.find(handle);
        // A kernel handle closed by the kernel's CloseHandle leaves its entry here.
        bool closed =
            opened != open_.end() && opened->second.kernelHandle && kernel_->recordOf(handle) == 0;
        if (closed)
            open_.erase(opened);
        if (opened == open_.end() || closed) {
            error = 6;
            return false;
        }
        auto device = active_.find(opened->second.device);
        if (device == active_.end()) { // deactivated while open
            error = 1167;
            return false;
        }
        name = narrow(device->second.name);
        auto it = drivers_.find(protocol::FoldDeviceName(device->second.library));
        if (it != drivers_.end())
            driver = it->second;
    }
    char text[64];
    std::snprintf(text, sizeof text, "I/O control 0x%08X to ", control);
    log_.record("devices", text + name);
    if (!driver) {
        error = 50;
        return false;
    }
    return driver(control, in, inSize, out, outSize, returned, error);
}

} // namespace kinglet::emulator
