/*
 * Turns driver entries of the registry into active devices, and opens, controls and closes them by
 * handle. Boot activates the built-in drivers in order; activation picks a name such as "COM1:",
 * makes a handle and lists the device under the active key. Opening finds a device by name and
 * records a second handle that points to it, and a control request follows that link to a driver
 * function registered by library name. If the kernel runs device.exe, handles come from kernel
 * records, otherwise from a counter. m_mutex guards the tables of devices, open handles and
 * drivers.
 */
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
// A bit in a driver's "Flags" value. Only boot() tests it; activate() does not look at it.
constexpr uint32_t kNoLoadFlag = 4;

std::string narrow(std::u16string_view text) {
    return protocol::Utf16ToUtf8(text);
}

// Makes "COM1" and "COM1:" the same name, since active devices are stored with the colon.
std::u16string withColon(std::u16string_view name) {
    std::u16string full(name);
    if (full.empty() || full.back() != u':')
        full += u':';
    return full;
}

} // namespace

// The kernel may be null; device.exe is then reported as absent and handles come from the
// manager's own counter.
DeviceManager::DeviceManager(RegistryHive& registry, DeviceLog& log, Kernel* kernel)
    : m_registry(registry), m_log(log), m_kernel(kernel) {}

// The library name is folded here and again in ioControl(), so both must use the same folding to
// meet. Registering a library again replaces its function.
void DeviceManager::registerDriver(std::u16string_view library, DriverControl control) {
    std::lock_guard lock(m_mutex);
    m_drivers[protocol::FoldDeviceName(library)] = std::move(control);
}

// Looks the process up anew on each call instead of keeping it, so the answer follows processes
// that start or end. Processes without a name are skipped; 0 means no kernel or no device.exe.
uint32_t DeviceManager::deviceManagerProcess() const {
    if (!m_kernel)
        return 0;
    for (uint32_t process : m_kernel->processes()) {
        uint32_t name = m_kernel->read32(process + kernel_layout::process::kName);
        if (name && protocol::EqualsDeviceName(m_kernel->readText(name, 64), u"device.exe"))
            return process;
    }
    return 0;
}

// Starts from empty tables, so handles given out before a reset are unknown afterwards.
// m_nextOwnHandle is not set back, which keeps an old counter handle from naming a new device, and
// registered drivers stay.
void DeviceManager::boot() {
    {
        std::lock_guard lock(m_mutex);
        m_active.clear();
        m_open.clear();
        m_nextActiveNumber = 1;
    }
    // The key is deleted to drop entries of the previous boot and made again at once, so it exists
    // even if no driver loads. createKey() returns an open key, which is closed because later
    // writes go by path.
    m_registry.deleteKey(kHkeyLocalMachine, kActive);
    uint32_t activeKey = 0;
    m_registry.createKey(kHkeyLocalMachine, kActive, activeKey);
    m_registry.closeKey(activeKey);

    struct Candidate {
        uint32_t order;
        std::u16string key;
    };
    std::vector<Candidate> candidates;
    for (const auto& name : m_registry.subkeyNames(kHkeyLocalMachine, kBuiltIn)) {
        std::u16string key = std::u16string(kBuiltIn) + u"\\" + name;
        // An entry that names no library can't be activated, so it is passed over without a log
        // line.
        if (!m_registry.getString(kHkeyLocalMachine, key, u"Dll"))
            continue;
        // Drivers marked not to load at boot can still be activated later.
        if (m_registry.getDword(kHkeyLocalMachine, key, u"Flags").value_or(0) & kNoLoadFlag)
            continue;
        // A driver without an "Order" gets the highest number and so loads last.
        candidates.push_back(
            {m_registry.getDword(kHkeyLocalMachine, key, u"Order").value_or(0xFFFFFFFF), key});
    }
    // Stable, so drivers of equal order keep the registry's order. Orders 2, none, 1 load as 1, 2,
    // none.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto& a, const auto& b) { return a.order < b.order; });
    // A driver that fails is logged and the others are still tried.
    for (const auto& candidate : candidates) {
        uint32_t error = 0;
        if (!activate(candidate.key, error)) {
            m_log.record("devices", "built-in driver " + narrow(candidate.key) +
                                        " not loaded, error " + std::to_string(error));
        }
    }
}

// Returns the handle for a new device, or 0 if the kernel can't make its record. Without
// device.exe the handle is a counter value and device.record stays unset, which open() uses later
// to choose its own path. The counter branch locks m_mutex, and activate() calls this after
// leaving its own locked block.
uint32_t DeviceManager::makeRecords(ActiveDevice& device) {
    uint32_t manager = deviceManagerProcess();
    if (!manager) {
        std::lock_guard lock(m_mutex);
        uint32_t handle = m_nextOwnHandle;
        m_nextOwnHandle += 0x100;
        return handle;
    }
    DeviceSpec spec;
    spec.prefix = device.prefix;
    spec.index = device.index;
    spec.library = device.library;
    spec.deviceName = device.name;
    spec.deviceKey = device.activeKey;
    spec.activateId = m_nextActiveNumber;
    device.record = m_kernel->createDevice(manager, spec);
    if (!device.record)
        return 0;
    // The record's address is relative to the slot of device.exe. Adding the slot's base gives the
    // full address: base 0x06000000 and record 0x12340 give 0x06012340.
    return m_kernel->slotBase(manager) + device.record;
}

// Returns the new handle, or 0 with error 2 for a missing key, 87 for unusable values, 2404 if no
// name is free, or 8 if no record could be made. On success error is left as it was.
uint32_t DeviceManager::activate(std::u16string_view keyPath, uint32_t& error) {
    uint32_t key = 0;
    if (m_registry.openKey(kHkeyLocalMachine, keyPath, key) != 0) {
        error = 2;
        return 0;
    }
    // The key was opened just to see that it exists; the values below are read by path.
    m_registry.closeKey(key);
    ActiveDevice device;
    device.key = std::u16string(keyPath);
    device.library = m_registry.getString(kHkeyLocalMachine, keyPath, u"Dll").value_or(u"");
    device.prefix = m_registry.getString(kHkeyLocalMachine, keyPath, u"Prefix").value_or(u"");
    // A prefix must have exactly three characters, as "COM" does, because the device name is built
    // from it.
    if (device.library.empty() || device.prefix.size() != 3) {
        error = 87;
        return 0;
    }
    auto index = m_registry.getDword(kHkeyLocalMachine, keyPath, u"Index");
    {
        std::lock_guard lock(m_mutex);
        // Reads m_active, so it may be called only while m_mutex is held.
        auto taken = [&](uint32_t i) {
            auto name = device.prefix + protocol::Utf8ToUtf16(std::to_string(i)) + u":";
            return std::any_of(m_active.begin(), m_active.end(), [&](const auto& entry) {
                return protocol::EqualsDeviceName(entry.second.name, name);
            });
        };
        // A fixed "Index" is used or refused; no other number is tried in its place.
        if (index) {
            if (taken(*index)) {
                error = kDeviceInUse;
                return 0;
            }
            device.index = *index;
        } else {
            // Without an index the first free number from 1 to 10 is taken. With COM1: and COM2:
            // active the loop stops at 3. At 10 it stops even if that is taken, so the check after
            // it decides.
            device.index = 1;
            while (taken(device.index) && device.index < 10)
                ++device.index;
            if (taken(device.index)) {
                error = kDeviceInUse;
                return 0;
            }
        }
        char number[8];
        // Gives "01", "02" and so on as the name of the active key. The number is used up even if
        // making the records fails later, so the keys may have gaps.
        std::snprintf(number, sizeof number, "%02u", m_nextActiveNumber++);
        device.activeKey = std::u16string(kActive) + u"\\" + protocol::Utf8ToUtf16(number);
    }
    device.name = device.prefix + protocol::Utf8ToUtf16(std::to_string(device.index)) + u":";
    device.handle = makeRecords(device);
    if (!device.handle) {
        error = 8;
        return 0;
    }
    m_registry.setString(kHkeyLocalMachine, device.activeKey, u"Key", device.key);
    m_registry.setDword(kHkeyLocalMachine, device.activeKey, u"Hnd", device.handle);
    m_registry.setString(kHkeyLocalMachine, device.activeKey, u"Name", device.name);
    m_registry.setDword(kHkeyLocalMachine, device.activeKey, u"ClientInfo", 0);
    m_log.record("devices", "activated " + narrow(device.name) + " from " + narrow(device.key) +
                                " (" + narrow(device.library) + "), handle " +
                                hexWord(device.handle));
    std::lock_guard lock(m_mutex);
    // The handle is copied first because the next line moves the device away.
    uint32_t handle = device.handle;
    m_active[handle] = std::move(device);
    return handle;
}

// Takes the device out of the table under the lock, then removes its registry entry. Handles
// opened on it stay in m_open, and ioControl() answers them with 1167.
bool DeviceManager::deactivate(uint32_t handle, uint32_t& error) {
    ActiveDevice device;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_active.find(handle);
        if (it == m_active.end()) {
            error = 6;
            return false;
        }
        device = std::move(it->second);
        m_active.erase(it);
    }
    m_registry.deleteKey(kHkeyLocalMachine, device.activeKey);
    m_log.record("devices", "deactivated " + narrow(device.name) + ", handle " + hexWord(handle));
    return true;
}

std::vector<ActiveDevice> DeviceManager::activeDevices() const {
    std::lock_guard lock(m_mutex);
    std::vector<ActiveDevice> out;
    for (const auto& [handle, device] : m_active)
        out.push_back(device);
    // The keys are zero-padded text, so "02" sorts before "10" and the list comes out in the order
    // of activation for numbers of two digits.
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

// Returns a copy, which stays valid after the lock is released and the device is deactivated.
std::optional<ActiveDevice> DeviceManager::byName(std::u16string_view name) const {
    auto full = withColon(name);
    std::lock_guard lock(m_mutex);
    for (const auto& [handle, device] : m_active) {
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
    // A device activated while device.exe was absent has no kernel record, so it gets a counter
    // handle even if the process runs by now.
    if (manager && device->record) {
        kernelHandle = true;
        // Held while the record, its handle and the link between them are made, so other threads
        // that take this mutex don't see a half-made open device.
        std::lock_guard kernelLock(m_kernel->mutex());
        uint32_t record = m_kernel->createOpenDevice(manager, device->record, ownerProcess);
        if (record) {
            handle = m_kernel->createHandle(HandleClass::DeviceFile, record, ownerProcess);
            m_kernel->write32(m_kernel->slotBase(manager) + record +
                                  kernel_layout::open_device::kKernelHandle,
                              handle);
        }
    } else {
        std::lock_guard lock(m_mutex);
        handle = m_nextOwnHandle;
        m_nextOwnHandle += 0x100;
    }
    if (!handle) {
        error = 8;
        return 0;
    }
    std::lock_guard lock(m_mutex);
    // Links the handle to the device's handle, not to a copy of the device. The flag tells
    // ioControl() whether the kernel has to be asked if the handle is still open.
    m_open[handle] = {device->handle, ownerProcess, kernelHandle};
    return handle;
}

bool DeviceManager::isOpenHandle(uint32_t handle) const {
    std::lock_guard lock(m_mutex);
    return m_open.count(handle) != 0;
}

// The entry is erased under the lock and the kernel is called after its release. A second close of
// the same handle finds no entry and returns false.
bool DeviceManager::close(uint32_t handle, uint32_t ownerProcess) {
    {
        std::lock_guard lock(m_mutex);
        if (!m_open.erase(handle))
            return false;
    }
    if (m_kernel && deviceManagerProcess())
        m_kernel->closeHandle(handle, ownerProcess);
    return true;
}

// The driver function and the name are copied under the lock and used after it is released, so a
// driver may call back into the manager and a slow request does not hold up others.
bool DeviceManager::ioControl(uint32_t handle, uint32_t control, const void* in, uint32_t inSize,
                              void* out, uint32_t outSize, uint32_t* returned, uint32_t& error) {
    DriverControl driver;
    std::string name;
    {
        std::lock_guard lock(m_mutex);
        auto opened = m_open.find(handle);
        // A kernel handle closed by the kernel's CloseHandle leaves its entry here.
        bool closed = opened != m_open.end() && opened->second.kernelHandle &&
                      m_kernel->recordOf(handle) == 0;
        if (closed)
            m_open.erase(opened);
        if (opened == m_open.end() || closed) {
            error = 6;
            return false;
        }
        auto device = m_active.find(opened->second.device);
        if (device == m_active.end()) { // deactivated while open
            error = 1167;
            return false;
        }
        name = narrow(device->second.name);
        auto it = m_drivers.find(protocol::FoldDeviceName(device->second.library));
        if (it != m_drivers.end())
            driver = it->second;
    }
    char text[64];
    std::snprintf(text, sizeof text, "I/O control 0x%08X to ", control);
    // Logged before the driver is checked, so requests to libraries without a registered function
    // show up too; those then fail with error 50.
    m_log.record("devices", text + name);
    if (!driver) {
        error = 50;
        return false;
    }
    return driver(control, in, inSize, out, outSize, returned, error);
}

} // namespace kinglet::emulator
