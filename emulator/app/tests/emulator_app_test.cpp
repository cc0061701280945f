/*
 * Checks option parsing, profile lookup and the printed summary. The parsing tests use made-up
 * paths, since parsing only stores or joins them, while the other tests need the real profiles
 * folder and, to boot a device, the images folder, both given by build macros. Several error texts
 * are compared word for word, so new wording in the parser has to be repeated here.
 */
#include "device_summary.h"
#include "emulator_options.h"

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

} // namespace
} // namespace kinglet::emulator
