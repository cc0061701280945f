#pragma once
// The device manager: stream drivers described under HKLM\Drivers\BuiltIn
// ("Dll", "Prefix", "Index", "Order"), activated at boot in their order and on
// request, each listed under HKLM\Drivers\Active\NN with "Key", "Hnd" and
// "Name". Its device records and open-handle records live in device.exe's
// slot, and an opened device is a "W32D" handle in the kernel's handle table.
// Drivers' I/O controls go to whichever service stands in for the driver
// library (the board's power driver, for example).

#include "kinglet/emulator/kernel/kernel.h"
#include "kinglet/emulator/services/diagnostics/device_log.h"
#include "kinglet/emulator/services/registry/registry_hive.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kinglet::emulator {

struct ActiveDevice {
    uint32_t handle = 0;      // the device handle ("Hnd"): the device record's address
    std::u16string name;      // "COM1:"
    std::u16string key;       // "Drivers\BuiltIn\Serial"
    std::u16string activeKey; // "Drivers\Active\03"
    std::u16string library;   // "serial.dll"
    std::u16string prefix;    // "COM"
    uint32_t index = 0;
    uint32_t record = 0; // device record, slot-relative in device.exe (0 without a kernel)
};

using DriverControl =
    std::function<bool(uint32_t control, const void* in, uint32_t inSize, void* out,
                       uint32_t outSize, uint32_t* returned, uint32_t& error)>;

class DeviceManager {
public:
    // kernel may be null: then handles are the manager's own numbers and no
    // kernel records are made.
    DeviceManager(RegistryHive& registry, DeviceLog& log, Kernel* kernel);

    // The service that answers a driver library's I/O controls ("pwr.dll").
    void registerDriver(std::u16string_view library, DriverControl control);

    // Empties Drivers\Active and activates every built-in driver that has a
    // "Dll", by "Order" (those without one last), then by key name. Drivers
    // whose "Flags" has bit 2 (do not load) stay available but unloaded.
    void boot();

    // ActivateDeviceEx: the device handle, or 0 with error 2 (no such key),
    // 87 (no "Dll" or "Prefix"), 2404 (the name is active already).
    uint32_t activate(std::u16string_view keyPath, uint32_t& error);
    // DeactivateDevice: removes the device and its Active key; false with 6.
    bool deactivate(uint32_t handle, uint32_t& error);

    std::vector<ActiveDevice> activeDevices() const;
    std::vector<std::u16string> activeNames() const;
    std::optional<ActiveDevice> byName(std::u16string_view name) const;

    // Opens a device by name ("PWR1:", also without the colon). ownerProcess
    // is the opening process's kernel object (0 for none). 0 with error 2.
    uint32_t open(std::u16string_view name, uint32_t ownerProcess, uint32_t& error);
    bool isOpenHandle(uint32_t handle) const;
    bool close(uint32_t handle, uint32_t ownerProcess);
    bool ioControl(uint32_t handle, uint32_t control, const void* in, uint32_t inSize, void* out,
                   uint32_t outSize, uint32_t* returned, uint32_t& error);

private:
    struct OpenDevice {
        uint32_t device; // the device handle
        uint32_t owner;
        bool kernelHandle;
    };
    uint32_t deviceManagerProcess() const;
    uint32_t makeRecords(ActiveDevice& device);

    RegistryHive& m_registry;
    DeviceLog& m_log;
    Kernel* m_kernel;
    mutable std::mutex m_mutex;
    std::map<uint32_t, ActiveDevice> m_active;         // by device handle
    std::map<uint32_t, OpenDevice> m_open;             // by open handle
    std::map<std::u16string, DriverControl> m_drivers; // by folded library name
    uint32_t m_nextActiveNumber = 1;
    uint32_t m_nextOwnHandle = 0x00A3C000;
};

} // namespace kinglet::emulator
