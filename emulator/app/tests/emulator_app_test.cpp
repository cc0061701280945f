#include "device_summary.h"
#include "emulator_options.h"
#include "timed_dump.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sstream>

namespace kinglet::emulator {
namespace {

const std::filesystem::path kProfiles = KINGLET_PROFILES_SOURCE;

TEST(EmulatorOptions, ParsesOptionsAndRefusesBadOnes) {
    std::string error;
    auto options =
        parseEmulatorOptions({"--profile", "generic-arm-4", "--state-dir", "/tmp/s", "--dump"},
                             "/opt/kinglet/bin", error);
    ASSERT_TRUE(options);
    EXPECT_EQ(options->profile, "generic-arm-4");
    EXPECT_EQ(options->stateDir, "/tmp/s");
    EXPECT_TRUE(options->dump);
    EXPECT_EQ(options->profilesRoot, "/opt/kinglet/bin/profiles");
    EXPECT_EQ(options->imagesRoot, "/opt/kinglet/images");

    // The option is the last argument, so there is nothing left to take as its value.
    EXPECT_FALSE(parseEmulatorOptions({"--profile"}, "/bin", error));
    EXPECT_EQ(error, "option --profile needs a value");
    EXPECT_FALSE(parseEmulatorOptions({"--frobnicate"}, "/bin", error));
    EXPECT_EQ(error, "unknown option --frobnicate");

    auto shared = parseEmulatorOptions(
        {"--token-file", "/t", "--address-file", "/a", "--idle-exit", "600"}, "/bin", error);
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->addressFile, "/a");
    EXPECT_EQ(shared->idleExitSeconds, 600u);
    EXPECT_EQ(parseEmulatorOptions({"--dump"}, "/bin", error)->idleExitSeconds, 0u);
    // One value for each way to fail: a sign, letters, and ten digits where nine are the limit.
    for (const char* bad : {"-5", "ten", "1234567890"}) {
        EXPECT_FALSE(parseEmulatorOptions({"--idle-exit", bad}, "/bin", error)) << bad;
        EXPECT_EQ(error, "option --idle-exit needs a number of seconds");
    }
}

TEST(EmulatorOptions, ActivityIsOnUnlessTheOptionOrTheEnvironmentTurnsItOff) {
    std::string error;
    auto timed = parseEmulatorOptions(
        {"--activity", "on", "--device-time", "3600000", "--speed", "2.5"}, "/bin", error);
    ASSERT_TRUE(timed) << error;
    EXPECT_EQ(timed->deviceTimeMs, 3600000u);
    EXPECT_DOUBLE_EQ(timed->speed, 2.5);
    const struct {
        std::vector<std::string> args;
        const char* error;
    } bad[] = {
        {{"--activity", "maybe"}, "option --activity needs on or off"},
        {{"--device-time", "-1"}, "option --device-time needs a number of milliseconds"},
        {{"--device-time", "1h"}, "option --device-time needs a number of milliseconds"},
        {{"--speed", "0"}, "option --speed needs a factor above 0 and at most 1000"},
        {{"--speed", "fast"}, "option --speed needs a factor above 0 and at most 1000"},
        {{"--speed", "5000"}, "option --speed needs a factor above 0 and at most 1000"},
    };
    for (const auto& c : bad) {
        EXPECT_FALSE(parseEmulatorOptions(c.args, "/bin", error)) << c.args[1];
        EXPECT_EQ(error, c.error);
    }

    const char* kept = std::getenv("KINGLET_DEVICE_ACTIVITY");
    const std::string before = kept ? kept : "";
    auto plain = *parseEmulatorOptions({}, "/bin", error);
    auto off = *parseEmulatorOptions({"--activity", "off"}, "/bin", error);
    ::unsetenv("KINGLET_DEVICE_ACTIVITY");
    EXPECT_TRUE(ActivityWanted(plain)) << "a device lives by default";
    EXPECT_FALSE(ActivityWanted(off));
    ::setenv("KINGLET_DEVICE_ACTIVITY", "off", 1);
    EXPECT_FALSE(ActivityWanted(plain)) << "the tests' setting";
    EXPECT_TRUE(ActivityWanted(*timed)) << "a test that asks gets it";
    if (kept)
        ::setenv("KINGLET_DEVICE_ACTIVITY", before.c_str(), 1);
    else
        ::unsetenv("KINGLET_DEVICE_ACTIVITY");
}

TEST(EmulatorOptions, ServingNeedsATokenFileAndListensOnLoopbackByDefault) {
    std::string error;
    auto served = parseEmulatorOptions({"--token-file", "/tmp/t"}, "/bin", error);
    ASSERT_TRUE(served);
    EXPECT_EQ(served->listen, "127.0.0.1:0");
    EXPECT_EQ(served->tokenFile, "/tmp/t");
    auto chosen =
        parseEmulatorOptions({"--listen", "0.0.0.0:7070", "--token-file", "/tmp/t"}, "/bin", error);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->listen, "0.0.0.0:7070");
    // The address is the same one that a token file alone would bring; it is the missing token
    // file that is refused.
    EXPECT_FALSE(parseEmulatorOptions({"--listen", "127.0.0.1:0"}, "/bin", error));
    EXPECT_EQ(error, "option --listen needs --token-file");
    auto plain = parseEmulatorOptions({"--dump"}, "/bin", error);
    ASSERT_TRUE(plain);
    EXPECT_TRUE(plain->listen.empty()) << "no service unless asked for";
}

TEST(EmulatorOptions, ProfileNamesResolveToShippedFoldersOrPaths) {
    EmulatorOptions options;
    options.profilesRoot = kProfiles;
    EXPECT_EQ(resolveProfileFolder(options), kProfiles / "quillon-arm-5") << "the default";
    // The joined path contains a slash, so it is taken as a folder and profilesRoot plays no part.
    options.profile = (kProfiles / "generic-x86-5").string();
    EXPECT_EQ(resolveProfileFolder(options), kProfiles / "generic-x86-5");
    options.profile = "no-such-device";
    // Caught by hand instead of with EXPECT_THROW because the message is checked too: it must hold
    // both the unknown name and a shipped one.
    try {
        resolveProfileFolder(options);
        ADD_FAILURE() << "resolved";
    } catch (const ProfileError& e) {
        EXPECT_NE(std::string(e.what()).find("no profile named \"no-such-device\""),
                  std::string::npos);
        EXPECT_NE(std::string(e.what()).find("generic-arm-4"), std::string::npos)
            << "lists the known profiles";
    }
}

TEST(DeviceSummary, NamesProcessesMemoryAndHandleCounts) {
    // Only booted: the ARM code scenes that main adds for some profiles are not installed, so
    // their processes and threads are not in the counts below.
    auto device = Device::boot(loadProfile(kProfiles / "generic-arm-4"),
                               BootOptions{KINGLET_IMAGES_DIR, nullptr});
    std::ostringstream out;
    printDeviceSummary(*device, out);
    const std::string text = out.str();
    // Each text is searched for on its own, so their order is not checked. The id stops after "0x"
    // to leave its digits open, while the PROC and W32D counts are exact numbers that change when
    // booting creates more or fewer such handles. A failure prints the whole summary.
    for (const char* expected :
         {"Device generic-arm-4: ARM, Windows CE 4.20, 240 x 320 at 8 bits per pixel\n",
          "[1] filesys.exe  id 0x", "slot 0x04000000", "modules: coredll.dll", "Memory:\n",
          "Handles:", "PROC 12", "W32D 4"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
}

// The default device an hour into its day: another process runs or has run
// (ids move on), its threads have worked, the summary says when it is.
TEST(DeviceSummary, DumpAtADeviceTimeShowsTheDeviceThen) {
    auto dumpAt = [](uint64_t deviceTimeMs, const char* activity) {
        std::string error;
        EmulatorOptions options = *parseEmulatorOptions({"--activity", activity}, "/bin", error);
        options.deviceTimeMs = deviceTimeMs;
        ScaledTimeSource clock(0.0);
        auto device = Device::boot(loadProfile(kProfiles / kDefaultProfile),
                                   BootOptions{KINGLET_IMAGES_DIR, &clock});
        std::ostringstream out;
        DumpDevice(*device, clock, options, out);
        return out.str();
    };
    const std::string booted = dumpAt(0, "on");
    const std::string later = dumpAt(3600000, "on");
    EXPECT_NE(booted.find("Device time: 0 ms since boot"), std::string::npos) << booted;
    EXPECT_NE(later.find("Device time: 3600000 ms since boot"), std::string::npos) << later;
    EXPECT_NE(later.find("Windows:"), std::string::npos) << "the activity's windows are shown";
    // Processes and their heaps, without the threads' times.
    auto processesAndHeaps = [](const std::string& text) {
        std::string lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("  [", 0) == 0 || line.find("heap blocks in use") != std::string::npos)
                lines += line + "\n";
        return lines;
    };
    EXPECT_EQ(processesAndHeaps(dumpAt(3600000, "off")), processesAndHeaps(booted))
        << "a still device";
    EXPECT_NE(processesAndHeaps(later), processesAndHeaps(booted)) << "a living one";
    EXPECT_EQ(dumpAt(3600000, "on"), later) << "the same day again";
}

} // namespace
} // namespace kinglet::emulator
