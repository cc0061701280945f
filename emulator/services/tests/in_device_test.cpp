// The services as device programs meet them: a test program runs inside a
// booted shipped profile and checks the platform calls from there; the test
// then checks what the device shows from outside (state, log, screen).
#include "bitmap_pixels.h"
#include "kinglet/emulator/core/loader.h"
#include "kinglet/emulator/core/profile_facts.h"
#include "kinglet/emulator/core/runtime.h"
#include "kinglet/emulator/profiles/profile.h"
#include "kinglet/emulator/services/device_services.h"
#include "kinglet/emulator/services/display/png_writer.h"
#include "kinglet/emulator/services/runtime_wiring.h"

#include <chrono>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

namespace kinglet::emulator {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Owns one booted device together with its services and the runtime that platform calls go
// through. The runtime is installed globally, so two of these must not be alive at once.
class InDevice {
public:
    // The order follows the dependencies: the services need the device, the runtime needs the
    // kernel and a file lookup into the services' store, and connecting needs both. The test
    // program is copied last, because the writable folder belongs to the store. copy_file throws
    // if the target already exists, so each device needs a fresh folder.
    explicit InDevice(const char* profileName) {
        auto profile = loadProfile(fs::path(KINGLET_PROFILES_SOURCE) / profileName);
        m_device = Device::boot(profile, BootOptions{KINGLET_IMAGES_DIR, nullptr});
        m_services = std::make_unique<DeviceServices>(
            *m_device, ServicesOptions{{}, 50ms, KINGLET_DEVICE_LIBRARIES});
        auto& store = m_services->files();
        m_runtime = std::make_unique<device::Runtime>(
            m_device->kernel(), device::factsOf(profile),
            [&store](std::u16string_view path) { return store.hostFileOf(path); });
        device::installRuntime(m_runtime.get());
        connectServices(*m_services, *m_runtime);
        fs::copy_file(KINGLET_SERVICES_TEST_PROGRAM, store.writableFolder() / "servicestest.exe");
    }
    // Undoes the constructor in reverse. The global links are cut before the runtime goes, and the
    // runtime goes before the services because its file lookup holds a reference to their store.
    // The device is destroyed last, as a member.
    ~InDevice() {
        disconnectServices();
        device::installRuntime(nullptr);
        m_runtime.reset();
        m_services.reset();
    }

    // The program's exit code: 0, or the line of the check that failed.
    std::optional<uint32_t> run(std::u16string_view commandLine) {
        auto launched = m_runtime->loader().launch(u"\\servicestest.exe", commandLine, false);
        // A failed launch and a timeout both give an empty result, so callers see either one as a
        // program that did not end.
        if (launched.error)
            return std::nullopt;
        // Polls every 2 ms for up to 20 seconds. The steady clock keeps the deadline unaffected by
        // changes to the host's wall clock.
        for (auto deadline = std::chrono::steady_clock::now() + 20s;
             std::chrono::steady_clock::now() < deadline;) {
            if (auto code = m_runtime->exitCodeOf(launched.processId))
                return code;
            std::this_thread::sleep_for(2ms);
        }
        return std::nullopt;
    }

    Device& device() { return *m_device; }
    DeviceServices& services() { return *m_services; }

private:
    // Members are destroyed in reverse order of declaration, so the device must stay declared
    // first to outlive what is built on it.
    std::unique_ptr<Device> m_device;
    std::unique_ptr<DeviceServices> m_services;
    std::unique_ptr<device::Runtime> m_runtime;
};

// ASSERT_TRUE returns from the enclosing function, so use this only where the return type is void.
// The do/while makes it a single statement and gives each use its own scope for the variable.
#define EXPECT_RUNS(device, line)                                                                  \
    do {                                                                                           \
        auto code = (device).run(line);                                                            \
        ASSERT_TRUE(code.has_value()) << "the program did not end";                                \
        EXPECT_EQ(*code, 0u) << "check at servicestest_main.cpp line " << *code;                   \
    } while (0)

TEST(InDevice, RegistryRoundTripsAndAFlushSurvivesAReboot) {
    InDevice device("quillon-arm-5");
    EXPECT_RUNS(device, u"registry");
    auto& hive = device.services().registry().hive();
    // Written after the program has finished and without a flush, so the reboot must drop it while
    // keeping the flushed number. The hive reference is used across the reboot, so the services
    // must reload the same object rather than replace it.
    hive.setDword(kHkeyLocalMachine, u"Software\\Kinglet\\Test", u"Unflushed", 1);
    device.services().rebootServices();
    EXPECT_EQ(hive.getDword(kHkeyLocalMachine, u"Software\\Kinglet\\Test", u"Number"), 0x1234u);
    EXPECT_FALSE(hive.getDword(kHkeyLocalMachine, u"Software\\Kinglet\\Test", u"Unflushed"));
}

TEST(InDevice, FilesAndTheSearchModes) {
    InDevice device("quillon-arm-5");
    EXPECT_RUNS(device, u"files");
}

TEST(InDevice, DriversActivateAndDeactivate) {
    InDevice device("quillon-arm-5");
    EXPECT_RUNS(device, u"drivers");
    EXPECT_TRUE(
        device.services().log().contains("devices: activated GPS1: from Drivers\\BuiltIn\\GPS"));
    EXPECT_TRUE(device.services().log().contains("devices: deactivated GPS1:"));
}

TEST(InDevice, WindowEnumerationAndCloseEndsTheApplication) {
    InDevice device("quillon-arm-5");
    // The window is looked up before the program runs because its owner's process id is needed
    // after the window has closed. An id of 0 from processById then means that the process is
    // gone.
    auto calculator = device.services().windows().describe(0x7C0A1040);
    ASSERT_TRUE(calculator);
    EXPECT_RUNS(device, u"windows");
    EXPECT_EQ(device.device().kernel().processById(calculator->processId), 0u);
    EXPECT_TRUE(
        device.services().log().contains("windows: window 0x7C0A1040 \"Calculator\" closed"));
}

TEST(InDevice, InputMovesTheCursorAndPressesKeys) {
    InDevice device("quillon-arm-5");
    EXPECT_RUNS(device, u"input");
    auto cursor = device.services().input().cursor();
    // The cursor starts at the middle of the 240 by 320 screen, (120, 160). The move of (+15, -25)
    // takes it to (135, 135), the same position the log reports.
    EXPECT_EQ(cursor.x, 120 + 15);
    EXPECT_EQ(cursor.y, 160 - 25);
    EXPECT_TRUE(device.services().log().contains("input: mouse move (+15, -25) to (135, 135)"));
    EXPECT_TRUE(device.services().log().contains("input: key 0x41 scan 0x1E up"));
}

TEST(InDevice, BoardControlsAndFlashingAreLoggedAndReadBack) {
    InDevice device("quillon-arm-5");
    EXPECT_RUNS(device, u"board");
    auto& services = device.services();
    // The switches are read back from the board itself as well as from the log, so a control that
    // was logged but not applied would be noticed.
    EXPECT_FALSE(services.board().switches().lcd);
    EXPECT_TRUE(services.board().switches().watchdog);
    EXPECT_TRUE(services.log().contains("board: LCD off"));
    EXPECT_TRUE(services.log().contains("board: boot loader flashed: 262144 bytes"));
    EXPECT_TRUE(services.log().contains("debug: Kinglet: upgrading loader success."));
    EXPECT_TRUE(services.log().contains("devices: I/O control 0x0000000F to PWR1:"));
}

TEST(InDevice, NetworkThroughTheIpHelperLibrary) {
    InDevice device("quillon-arm-5");
    EXPECT_RUNS(device, u"network");
}

TEST(InDevice, DebugZonesOfAModule) {
    InDevice device("quillon-arm-5");
    auto& kernel = device.device().kernel();
    uint32_t zoned = 0;
    // Modules differ by profile, so one with a debug zone record is searched for at run time. If
    // several have one, the last is used.
    for (uint32_t module : kernel.modules()) {
        if (kernel.read32(module + kernel.moduleLayout().debugZones))
            zoned = module;
    }
    ASSERT_NE(zoned, 0u) << "the profile has no module with debug zones";
    char line[32];
    // The program takes the module address on its command line. The text is 16 characters long,
    // for example "zones 0x80001000", so it fits the buffer, and being ASCII it can be widened
    // character by character.
    std::snprintf(line, sizeof line, "zones 0x%08X", zoned);
    std::u16string command(line, line + std::strlen(line));
    EXPECT_RUNS(device, command);
}

TEST(InDevice, PowerSuspendEndsSessionsAndResumes) {
    InDevice device("quillon-arm-5");
    std::mutex mutex;
    std::vector<PowerState> states;
    // Registered before the program runs so that no state change is missed. The mutex guards the
    // list because the listener may be called on another thread.
    device.services().power().addListener([&](PowerState state) {
        std::lock_guard lock(mutex);
        states.push_back(state);
    });
    EXPECT_RUNS(device, u"power");
    // The program may end before the device has resumed, so this waits up to 400 times 5 ms, about
    // two seconds, for both states. The lock is released before each sleep, otherwise the listener
    // could not add a state.
    for (int i = 0; i < 400; ++i) {
        {
            std::lock_guard lock(mutex);
            if (states.size() >= 2)
                break;
        }
        std::this_thread::sleep_for(5ms);
    }
    std::lock_guard lock(mutex);
    EXPECT_EQ(states, (std::vector<PowerState>{PowerState::Suspended, PowerState::On}));
}

TEST(InDevice, ResetBootsTheServicesFromTheFlushAndTheFlash) {
    InDevice device("quillon-arm-5");
    auto& services = device.services();
    auto& hive = services.registry().hive();
    // Three kinds of state are prepared for the reset: a flushed name that must return, a later
    // name that must be lost, and a kernel image in flash that must remain.
    hive.setString(kHkeyLocalMachine, u"Ident", u"Name", u"Flushed");
    ASSERT_TRUE(services.registry().flush());
    hive.setString(kHkeyLocalMachine, u"Ident", u"Name", u"Lost at the reset");
    std::vector<uint8_t> kernelImage(flashmap::kKernelSize, 0x5A);
    uint32_t error = 0;
    ASSERT_TRUE(services.board().kernelIoControl(boardio::kFlashKernel, kernelImage.data(),
                                                 flashmap::kKernelSize, nullptr, 0, nullptr,
                                                 error));
    // Removing a window that the profile provides makes its presence after the reset proof that
    // the window service started afresh.
    services.windows().destroy(0x7C0A1040);

    ASSERT_EQ(services.power().setSystemPowerState(u"", powerflag::kReset, 0), 0u);
    // The reset finishes in the background, so the log is polled for up to 4000 times 5 ms, about
    // 20 seconds. A timeout shows up in the checks that follow.
    for (int i = 0; i < 4000 && !services.log().contains("power: device on (rebooted)"); ++i) {
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(services.power().state(), PowerState::On);
    EXPECT_EQ(hive.getString(kHkeyLocalMachine, u"Ident", u"Name"), u"Flushed");
    EXPECT_TRUE(services.windows().isWindow(0x7C0A1040));
    EXPECT_TRUE(services.devices().byName(u"PWR1:"));
    uint8_t start[4] = {};
    // Reads back through physical memory, so this checks the flash contents and not just the
    // success of the flash call.
    ASSERT_TRUE(services.board().readPhysical(flashmap::kKernel, start, 4));
    EXPECT_EQ(start[0], 0x5A);
}

// A capture made inside the device, at 16 and at 8 bits per pixel, converted
// to PNG for looking at.
class InDeviceCapture : public ::testing::TestWithParam<const char*> {};

TEST_P(InDeviceCapture, TheCapturedBitmapShowsTheDeviceScreen) {
    InDevice device(GetParam());
    EXPECT_RUNS(device, u"capture");
    auto file = device.services().files().find(u"\\capture.bmp");
    ASSERT_TRUE(file);
    std::ifstream in(file->hostPath, std::ios::binary);
    std::vector<uint8_t> bmp((std::istreambuf_iterator<char>(in)), {});
    int depth = static_cast<int>(device.device().profile().screen.bitsPerPixel);
    // The file has 256 palette entries at 8 bits and 16 at 16 bits, each 4 bytes, after 54 bytes
    // of headers. At 8 bits the size is 54 + 1024 + 76800 = 77878; at 16 bits it is 54 + 64 +
    // 153600 = 153718.
    size_t colours = depth == 8 ? 256 : 16;
    ASSERT_EQ(bmp.size(), 54 + 4 * colours + 240 * 320 * depth / 8);
    uint32_t offset = 0;
    // Bytes 10 to 13 of a bitmap file hold the offset of the pixels. The field is not aligned to 4
    // bytes, so it is copied out.
    std::memcpy(&offset, &bmp[10], 4);
    EXPECT_EQ(offset, 54 + 4 * colours);
    auto rgb = testing::rgbFromBitmapFile(bmp, 240, 320);
    fs::create_directories(KINGLET_TEST_OUTPUT_DIR);
    ASSERT_TRUE(writePng(std::string(KINGLET_TEST_OUTPUT_DIR) + "/captured-" + GetParam() + ".png",
                         240, 320, rgb));
    // The front window's caption bar (navy) across the top of the screen.
    const uint8_t* caption = &rgb[(5 * 240 + 120) * 3];
    // The sample is row 5, column 120, at three bytes per pixel: byte (5 * 240 + 120) * 3 = 3960.
    // Bounds are used because the exact shade can differ with the colour depth.
    EXPECT_LT(caption[0], 8);
    EXPECT_LT(caption[1], 8);
    EXPECT_GT(caption[2], 120);
}

// The profile name also goes into the PNG name, so the two runs do not overwrite each other's
// picture.
INSTANTIATE_TEST_SUITE_P(Depths, InDeviceCapture,
                         ::testing::Values("quillon-arm-5", "generic-arm-4"));

} // namespace
} // namespace kinglet::emulator
