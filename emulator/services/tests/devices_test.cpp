/*
 * Tests the device manager and the debug zone service against an emulated kernel, once per OS
 * version. The fixture builds memory, kernel and registry by hand and boots the manager over a
 * small driver list. The tests then compare three views of the same device: what the manager
 * returns, what it writes under the active keys of the registry, and the records it lays out in
 * emulated memory. Failures are checked by their Win32 error codes.
 */
#include "kinglet/emulator/memory/slots.h"
#include "kinglet/emulator/services/devices/device_manager.h"
#include "kinglet/emulator/services/diagnostics/debug_zones.h"
#include "kinglet/emulator/services/registry/hive_text.h"

#include <gtest/gtest.h>

namespace kinglet::emulator {
namespace {

namespace kl = kernel_layout;

// Each key covers one boot case. Serial and Power are listed against their "Order" values, so
// activation by file order would be noticed. Audio has neither "Index" nor "Order", Folder has
// only a subkey, and Broken lacks "Prefix".
constexpr const char* kDrivers =
    "[HKEY_LOCAL_MACHINE\\Drivers\\BuiltIn\\Serial]\n"
    "\"Dll\" = \"serial.dll\"\n\"Prefix\" = \"COM\"\n\"Index\" = dword:1\n\"Order\" = dword:2\n"
    "[HKEY_LOCAL_MACHINE\\Drivers\\BuiltIn\\Power]\n"
    "\"Dll\" = \"pwr.dll\"\n\"Prefix\" = \"PWR\"\n\"Index\" = dword:1\n\"Order\" = dword:1\n"
    "[HKEY_LOCAL_MACHINE\\Drivers\\BuiltIn\\Audio]\n"
    "\"Dll\" = \"wavedev.dll\"\n\"Prefix\" = \"WAV\"\n"
    "[HKEY_LOCAL_MACHINE\\Drivers\\BuiltIn\\Folder\\Inner]\n"
    "\"Dll\" = \"inner.dll\"\n\"Prefix\" = \"INN\"\n"
    "[HKEY_LOCAL_MACHINE\\Drivers\\BuiltIn\\Broken]\n"
    "\"Dll\" = \"broken.dll\"\n";

// A kernel of either OS version with the device manager's process.
class DeviceManagerTest : public ::testing::TestWithParam<uint32_t> {
protected:
    DeviceManagerTest()
        : kernel(space, KernelConfig{GetParam(), 0, 1000, 0, 0x80201234, 0}, clock) {
        // The kernel process is created first and takes table index 0 explicitly; the other two
        // leave their index at the default.
        ProcessSpec nk;
        nk.name = u"nk.exe";
        nk.tableIndex = 0;
        kernel.createProcess(nk);
        ProcessSpec device;
        device.name = u"device.exe";
        deviceExe = kernel.createProcess(device);
        ProcessSpec shell;
        shell.name = u"shell.exe";
        shellExe = kernel.createProcess(shell);
        // The driver keys must be in the hive before boot() below, which activates drivers from
        // them.
        loadRegistryText(registry, kDrivers);
        // Stands in for the code of the power driver: it records each control code and reports
        // success. The registry spells the library "pwr.dll", so this also relies on library names
        // matching without regard to case.
        manager.registerDriver(u"PWR.DLL", [this](uint32_t control, const void*, uint32_t, void*,
                                                  uint32_t, uint32_t*, uint32_t&) {
            controls.push_back(control);
            return true;
        });
        manager.boot();
    }

    std::u16string activeValue(const std::u16string& key, const char16_t* name) {
        return registry.getString(kHkeyLocalMachine, key, name).value_or(u"<none>");
    }

    // Declaration order matters here: members are constructed top to bottom, and the address space
    // needs the memory, the kernel needs the space and clock, and the manager needs the registry,
    // log and kernel.
    PhysicalMemory ram{0x30000000, 64};
    AddressSpace space{ram};
    ManualTimeSource clock;
    Kernel kernel;
    uint32_t deviceExe = 0, shellExe = 0;
    RegistryHive registry;
    DeviceLog log;
    DeviceManager manager{registry, log, &kernel};
    std::vector<uint32_t> controls;
};

TEST_P(DeviceManagerTest, BootActivatesBuiltInDriversInOrderWithActiveKeysAndRecords) {
    // Power has order 1 and Serial order 2, so they come first and second; Audio, without an
    // order, follows them.
    auto devices = manager.activeDevices();
    ASSERT_EQ(devices.size(), 3u); // a folder of keys is not a driver; one without "Prefix" fails
    EXPECT_EQ(devices[0].name, u"PWR1:");
    EXPECT_EQ(devices[1].name, u"COM1:");
    EXPECT_EQ(devices[2].name, u"WAV1:"); // no "Index": the first free one
    // Active keys are numbered by activation, not by driver index, which is why COM1: is found
    // under 02 below.
    EXPECT_EQ(registry.subkeyNames(kHkeyLocalMachine, u"Drivers\\Active"),
              (std::vector<std::u16string>{u"01", u"02", u"03"}));
    EXPECT_EQ(activeValue(u"Drivers\\Active\\02", u"Key"), u"Drivers\\BuiltIn\\Serial");
    EXPECT_EQ(activeValue(u"Drivers\\Active\\02", u"Name"), u"COM1:");
    EXPECT_EQ(registry.getDword(kHkeyLocalMachine, u"Drivers\\Active\\02", u"Hnd"),
              devices[1].handle);
    EXPECT_TRUE(
        log.contains("devices: built-in driver Drivers\\BuiltIn\\Broken not loaded, error 87"));

    // The handle is the device record's address in device.exe's slot.
    uint32_t base = kernel.slotBase(deviceExe);
    EXPECT_EQ(devices[1].handle, base + devices[1].record);
    EXPECT_EQ(slotBaseOf(devices[1].handle), base);
    // The library field is read through the OS 5 layout for both versions, so this check depends
    // on the field having the same offset in the OS 4 record.
    uint32_t library = kernel.read32(devices[1].handle + kl::device_os5::kLibrary);
    // Pointers inside the records are relative to the slot of device.exe, so the base is added at
    // each step. The handle already includes it.
    EXPECT_EQ(kernel.readText(base + kernel.read32(base + library + kl::driver_library::kName)),
              u"serial.dll");
    // The OS 5 record points to the full device name, while the OS 4 record holds the prefix
    // characters in place, so the first one is read directly as 16 bits.
    if (GetParam() >= 5) {
        EXPECT_EQ(
            kernel.readText(base + kernel.read32(devices[1].handle + kl::device_os5::kDeviceName)),
            u"COM1:");
    } else {
        EXPECT_EQ(kernel.read16(devices[1].handle + kl::device_os4::kPrefix), u'C');
    }
}

TEST_P(DeviceManagerTest, ActivateAndDeactivateByKeyAndHandle) {
    uint32_t error = 0;
    // Boot skipped this nested key, but naming it explicitly activates it. With three devices
    // already active it gets key 04.
    uint32_t inner = manager.activate(u"Drivers\\BuiltIn\\Folder\\Inner", error);
    ASSERT_NE(inner, 0u);
    EXPECT_EQ(activeValue(u"Drivers\\Active\\04", u"Name"), u"INN1:");
    // Boot already activated Serial as COM1:, so a second activation fails as in use. A missing
    // key gives 2 (file not found) and a key without "Prefix" gives 87 (invalid parameter).
    EXPECT_EQ(manager.activate(u"Drivers\\BuiltIn\\Serial", error), 0u);
    EXPECT_EQ(error, 2404u);
    EXPECT_EQ(manager.activate(u"Drivers\\BuiltIn\\Missing", error), 0u);
    EXPECT_EQ(error, 2u);
    EXPECT_EQ(manager.activate(u"Drivers\\BuiltIn\\Broken", error), 0u);
    EXPECT_EQ(error, 87u);

    EXPECT_TRUE(manager.deactivate(inner, error));
    EXPECT_FALSE(registry.getString(kHkeyLocalMachine, u"Drivers\\Active\\04", u"Name"));
    EXPECT_FALSE(manager.byName(u"INN1:"));
    // The first call removed the device, so its handle is now invalid and the error is 6.
    EXPECT_FALSE(manager.deactivate(inner, error));
    EXPECT_EQ(error, 6u);
    EXPECT_TRUE(log.contains("devices: deactivated INN1:"));
}

TEST_P(DeviceManagerTest, OpeningADeviceMakesAW32DHandleOverItsRecords) {
    uint32_t error = 0;
    EXPECT_EQ(manager.open(u"NUL1:", shellExe, error), 0u);
    EXPECT_EQ(error, 2u);
    // The lower-case name still finds PWR1:, so device names are matched without regard to case.
    uint32_t handle = manager.open(u"pwr1:", shellExe, error);
    ASSERT_NE(handle, 0u);
    uint32_t record = kernel.recordOf(handle);
    ASSERT_NE(record, 0u);
    uint32_t classRecord = kernel.read32(record + kl::handle::kClass);
    // The tag is stored little-endian: bytes 0x57, 0x33, 0x32, 0x44 in memory read as 'W', '3',
    // '2', 'D'.
    EXPECT_EQ(kernel.read32(classRecord + kl::class_record::kTag), 0x44323357u); // "W32D"
    uint32_t base = kernel.slotBase(deviceExe);
    // The handle record stores a slot-relative pointer to the open-device record. That record
    // links on to the device and back to the handle, and both links are checked.
    uint32_t open = base + kernel.read32(record + kl::handle::kObject);
    EXPECT_EQ(kernel.read32(open + kl::open_device::kDevice), manager.byName(u"PWR1:")->record);
    EXPECT_EQ(kernel.read32(open + kl::open_device::kKernelHandle), handle);

    uint8_t selector = 13;
    EXPECT_TRUE(manager.ioControl(handle, 0x0F, &selector, 0, nullptr, 0, nullptr, error));
    EXPECT_EQ(controls, std::vector<uint32_t>{0x0F});
    // The trailing colon may be left out. Error 50 below, rather than the 6 a closed handle gives,
    // shows that the handle was recognised and the driver had no handler.
    uint32_t serial = manager.open(u"COM1", shellExe, error);
    EXPECT_FALSE(manager.ioControl(serial, 1, nullptr, 0, nullptr, 0, nullptr, error));
    EXPECT_EQ(error, 50u); // nothing stands in for serial.dll

    EXPECT_TRUE(manager.close(handle, shellExe));
    EXPECT_EQ(kernel.recordOf(handle), 0u);
    EXPECT_FALSE(manager.ioControl(handle, 0x0F, &selector, 0, nullptr, 0, nullptr, error));
    EXPECT_EQ(error, 6u);
}

TEST_P(DeviceManagerTest, DebugZonesOfProcessesAndModules) {
    DebugZonesSpec zones;
    zones.name = u"shell";
    zones.zoneNames[0] = u"Init";
    zones.zoneNames[15] = u"Error";
    // Bits 0 and 15 are set, matching the two zones named above.
    zones.mask = 0x8001;
    ProcessSpec spec;
    spec.name = u"zoned.exe";
    spec.debugZones = kernel.createDebugZones(zones);
    uint32_t zoned = kernel.createProcess(spec);
    ModuleSpec moduleSpec;
    moduleSpec.name = u"zoned.dll";
    moduleSpec.debugZones = kernel.createDebugZones(zones);
    uint32_t module = kernel.addModule(moduleSpec);

    DebugZoneService service(kernel, log);
    ceapi::DebugZoneInfo info{};
    uint32_t error = 0;
    // A zero module selects by process id, and a zero process id selects by module further down.
    // The query value fills the info block and leaves the mask alone.
    ASSERT_TRUE(service.setZones(kernel.processId(zoned), 0, ceapi::kZoneQuery, &info, error));
    EXPECT_EQ(std::u16string(info.moduleName), u"shell");
    EXPECT_EQ(std::u16string(info.zoneNames[15]), u"Error");
    EXPECT_EQ(info.zoneMask, 0x8001u);
    // Setting a mask needs no info block, so the new value is confirmed by a separate query.
    ASSERT_TRUE(service.setZones(0, module, 0x0006, nullptr, error));
    ASSERT_TRUE(service.setZones(0, module, ceapi::kZoneQuery, &info, error));
    EXPECT_EQ(info.zoneMask, 0x0006u);
    EXPECT_TRUE(log.contains("zones: shell zone mask 0x00008001 -> 0x00000006"));

    // shell.exe was created without debug zones, so even a query is refused. The module address
    // below matches no module.
    EXPECT_FALSE(service.setZones(kernel.processId(shellExe), 0, ceapi::kZoneQuery, &info, error));
    EXPECT_EQ(error, 87u);
    EXPECT_FALSE(service.setZones(0, 0x12345678, ceapi::kZoneQuery, &info, error));
}

// The parameter is the OS version handed to KernelConfig, and it also picks the record layout
// checked in the boot test.
INSTANTIATE_TEST_SUITE_P(OsVersions, DeviceManagerTest, ::testing::Values(4u, 5u));

} // namespace
} // namespace kinglet::emulator
