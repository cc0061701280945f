/*
 * Boots a device and its services from each shipped profile and checks that the parts agree with
 * one another. The registry must carry the profile's platform name and the handles of the active
 * devices, windows must belong to live processes and threads, and the profile's images must show
 * up as ROM files. The screen is also written out as a picture for a person to look at.
 * Differences between profiles are derived from the platform name and the processor, so one test
 * body serves them all.
 */
#include "kinglet/emulator/profiles/profile.h"
#include "kinglet/emulator/services/device_services.h"
#include "kinglet/emulator/services/display/png_writer.h"

#include <cstring>
#include <gtest/gtest.h>

namespace kinglet::emulator {
namespace {

// Every shipped profile boots its services from its own files.
class ShippedProfileTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        auto profile = loadProfile(std::filesystem::path(KINGLET_PROFILES_SOURCE) / GetParam());
        device = Device::boot(profile, BootOptions{KINGLET_IMAGES_DIR, nullptr});
        services = std::make_unique<DeviceServices>(*device, ServicesOptions{});
    }

    // The services are built on the device, so it is declared first and destroyed last.
    std::unique_ptr<Device> device;
    std::unique_ptr<DeviceServices> services;
};

TEST_P(ShippedProfileTest, ServicesBootFromTheProfileFiles) {
    const auto& profile = device->profile();
    auto& hive = services->registry().hive();
    EXPECT_EQ(hive.getString(kHkeyLocalMachine, u"Platform", u"Name").value_or(u""),
              profile.platform);

    auto names = services->devices().activeNames();
    EXPECT_FALSE(names.empty());
    EXPECT_NE(std::find(names.begin(), names.end(), u"COM1:"), names.end());
    // Both checks below compare with this flag, so they fail if the PWR1: device or the board is
    // missing on this platform, and also if either turns up on another one.
    bool quillon = profile.platform == u"Norvane Quillon Platform";
    EXPECT_EQ(std::find(names.begin(), names.end(), u"PWR1:") != names.end(), quillon);
    EXPECT_EQ(services->board().present(), quillon);
    // The Hnd value under a driver's active key must be the handle the device list reports; the
    // two are read from different services.
    for (const auto& active : services->devices().activeDevices()) {
        EXPECT_EQ(hive.getDword(kHkeyLocalMachine, active.activeKey, u"Hnd"), active.handle);
    }

    // Every window has a live owner, and the front one is an application's.
    auto top = services->windows().topLevelWindows();
    ASSERT_FALSE(top.empty());
    for (uint32_t window : top) {
        auto spec = services->windows().describe(window);
        ASSERT_TRUE(spec);
        EXPECT_NE(device->kernel().processById(spec->processId), 0u);
        EXPECT_NE(device->kernel().threadById(spec->threadId), 0u);
    }
    EXPECT_TRUE(services->windows().describe(top.front())->mainWindow);

    // The images of the profile are ROM files of the object store.
    auto core = services->files().find(u"\\windows\\coredll.dll");
    ASSERT_TRUE(core);
    EXPECT_TRUE(core->rom);
    EXPECT_GT(core->data.sizeLow, 0u);
    EXPECT_TRUE(services->files().find(u"\\readme.txt"));

    // A null buffer with size 0 asks for the space needed. 111 is the Win32 code for a buffer that
    // is too small, so there is adapter data to fetch; 232 means no data, the answer expected on
    // x86.
    uint32_t size = 0;
    bool x86 = profile.processor == "x86";
    EXPECT_EQ(services->network().adaptersInfo(nullptr, &size), x86 ? 232u : 111u);

    // What the screen shows, to be looked at.
    services->screen().withPixels([&](const Framebuffer& fb) {
        // Rows run from top to bottom with three bytes a pixel and no padding between them, as
        // passed on to writePng.
        std::vector<uint8_t> rgb;
        for (int y = 0; y < fb.height(); ++y) {
            for (int x = 0; x < fb.width(); ++x) {
                auto p = fb.pixel(x, y);
                rgb.insert(rgb.end(), {p.red, p.green, p.blue});
            }
        }
        std::filesystem::create_directories(KINGLET_TEST_OUTPUT_DIR);
        EXPECT_TRUE(writePng(std::string(KINGLET_TEST_OUTPUT_DIR) + "/" + GetParam() + ".png",
                             fb.width(), fb.height(), rgb));
        EXPECT_EQ(fb.bitsPerPixel(), static_cast<int>(profile.screen.bitsPerPixel));
        return 0;
    });
}

// Each string is both the profile's folder name and the name of its picture, so the pictures do
// not overwrite one another.
INSTANTIATE_TEST_SUITE_P(Profiles, ShippedProfileTest,
                         ::testing::Values("quillon-arm-5", "generic-arm-4", "generic-x86-5"));

} // namespace
} // namespace kinglet::emulator
