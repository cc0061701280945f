// A device program launched in the emulated device checks the platform from
// inside; these tests start it per scenario and check what the device shows
// afterwards.
#include "device_host.h"
#include "kinglet/emulator/core/loader.h"
#include "kinglet/protocol/text.h"

#include <algorithm>
#include <dlfcn.h>
#include <filesystem>
#include <gtest/gtest.h>

namespace kinglet::device::testing {
namespace {

namespace fs = std::filesystem;
namespace kl = emulator::kernel_layout;

// The name becomes part of the test's name, so it may hold only letters, digits and underscores;
// the command line is passed to the program as it stands.
struct Scenario {
    const char* name;
    std::u16string commandLine;
};

// Each parameter pairs an OS version with a scenario: two versions and six scenarios make twelve
// tests.
class DeviceProgram : public ::testing::TestWithParam<std::tuple<uint32_t, Scenario>> {};

// Gives " nk.exe 2 filesys.exe 1 device.exe 3 explorer.exe 2", with a leading space so that it can
// follow the scenario word. Adding the count to u'0' yields one digit, so it works for at most 9
// threads per process.
std::u16string populationWords() {
    std::u16string words;
    for (const auto& p : kPopulation)
        words += u" " + p.name + u" " + static_cast<char16_t>(u'0' + p.threads);
    return words;
}

// Whether this build has the power service (and so coredll's "SetSystemPowerState").
bool hasPowerService() {
    // Searches the symbols already loaded into the test process, so the answer follows what this
    // build links in.
    return dlsym(RTLD_DEFAULT, "SetSystemPowerState") != nullptr;
}

TEST_P(DeviceProgram, ChecksHoldInsideTheDevice) {
    const auto& [osMajor, scenario] = GetParam();
    DeviceHost host(osMajor);
    std::u16string line = scenario.commandLine;
    // Worked out before the line is extended, because the comparison with "coredll" would fail
    // afterwards.
    const bool withoutPower = line == u"coredll" && !hasPowerService();
    if (line == u"coredll" && !withoutPower)
        line += u" power";
    const auto code = host.run(u"\\coretest.exe", line);
    ASSERT_TRUE(code.has_value()) << "the program did not end";
    EXPECT_EQ(*code, 0u) << "check at coretest_main.cpp line " << *code << " failed";
    // Whatever the scenario started, only the boot population is left.
    std::lock_guard lock(host.kernel().mutex());
    EXPECT_EQ(host.kernel().processes().size(), std::size(kPopulation));
    // The module structure holds a pointer to its name, so the name is read in two steps: the
    // pointer at the layout's offset, then the text it points to. A testlib.dll still listed would
    // mean that the end of the program did not release it.
    for (uint32_t module : host.kernel().modules())
        EXPECT_NE(host.kernel().readText(
                      host.kernel().read32(module + host.kernel().moduleLayout().name)),
                  u"testlib.dll");
    // Comes last because it leaves the test: all the other checks have been made by then, and the
    // result only records what was not covered.
    if (withoutPower)
        GTEST_SKIP() << "no power service in this build: SetSystemPowerState unchecked";
}

INSTANTIATE_TEST_SUITE_P(
    Scenarios, DeviceProgram,
    ::testing::Combine(::testing::Values(4u, 5u),
                       ::testing::Values(Scenario{"toolhelp", u"toolhelp" + populationWords()},
                                         Scenario{"threads", u"threads"},
                                         Scenario{"processes", u"processes"},
                                         Scenario{"libraries", u"libraries"},
                                         Scenario{"coredll", u"coredll"},
                                         Scenario{"faults", u"faults"})),
    [](const auto& test) {
        // Gives names such as "toolhelp_os4".
        return std::string(std::get<1>(test.param).name) + "_os" +
               std::to_string(std::get<0>(test.param));
    });

// Tool-help inside a shipped profile lists the processes the profile declares,
// each with the threads it declares.
class ShippedProfile : public ::testing::TestWithParam<const char*> {};

TEST_P(ShippedProfile, ToolhelpListsTheProfilesProcessesAndThreads) {
    const emulator::Profile profile =
        emulator::loadProfile(std::filesystem::path(KINGLET_PROFILES_SOURCE) / GetParam());
    DeviceHost host(profile);
    std::u16string line = u"toolhelp";
    for (const auto& process : profile.processes) {
        // A profile groups threads with a count for each group, so the sum is what tool-help must
        // report: groups of 2 and 1 make 3.
        uint32_t threads = 0;
        for (const auto& thread : process.threads)
            threads += thread.count;
        line += u" " + process.name + u" " + protocol::Utf8ToUtf16(std::to_string(threads));
    }
    const auto code = host.run(u"\\coretest.exe", line);
    ASSERT_TRUE(code.has_value()) << "the program did not end";
    EXPECT_EQ(*code, 0u) << "check at coretest_main.cpp line " << *code << " failed";
}

INSTANTIATE_TEST_SUITE_P(Profiles, ShippedProfile,
                         ::testing::Values("quillon-arm-5", "generic-arm-4", "generic-x86-5"),
                         [](const auto& test) {
                             std::string name = test.param;
                             // Test names may not contain hyphens, so "generic-arm-4" becomes
                             // "generic_arm_4".
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

TEST(DeviceLaunch, ProgramExitCodeIsKeptAndItsProcessLeavesTheKernel) {
    DeviceHost host;
    // The stored file is coretest.exe; the capitals show that the launch finds it in any case.
    const auto code = host.run(u"\\CORETEST.EXE", u"exit 42");
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 42u);
    std::lock_guard lock(host.kernel().mutex());
    EXPECT_EQ(host.kernel().processes().size(), std::size(kPopulation));
}

TEST(DeviceLaunch, ProgramsAndLibrariesWithLatin1NamesAreFoundWithoutRegardToCase) {
    DeviceHost host;
    // Host names are UTF-8; the device spells them in another case.
    const fs::path folder = host.storage() / "D\xC3\xA9"
                                             "p\xC3\xB4"
                                             "t";
    fs::create_directories(folder);
    fs::copy_file(host.storage() / "coretest.exe", folder / "\xC3\x9C"
                                                            "n\xC3\xAF"
                                                            "code.exe");
    fs::copy_file(host.storage() / "Windows" / "testlib.dll", folder / "Biblioth\xC3\xA8"
                                                                       "que.dll");
    // Each accented letter is in the opposite case to the host name, so the match needs case
    // folding beyond ASCII: U+00C9 here has to find U+00E9, stored as the bytes C3 A9.
    const auto code = host.run(u"\\d\u00C9P\u00D4T\\\u00FCN\u00CFCODE.EXE", u"exit 7");
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 7u);

    const Loader::Launch launched =
        host.runtime().loader().launch(u"\\D\u00E9p\u00F4t\\\u00DCn\u00EFcode.exe", u"", true);
    ASSERT_EQ(launched.error, 0u);
    uint32_t error = 0;
    // Loads from the host side into the process given by its id, with the folder's and the
    // library's accented letters in capitals.
    const uint32_t module = host.runtime().loader().loadLibrary(
        launched.processId, u"\\D\u00C9P\u00D4T\\BIBLIOTH\u00C8QUE.DLL", &error);
    EXPECT_NE(module, 0u) << "error " << error;
    EXPECT_EQ(error, 0u);
    // The test started this process without run and does not wait for it to end, so it ends it
    // itself.
    host.runtime().loader().terminate(launched.processId, 0);
}

TEST(DeviceLaunch, FilesThatAreNoDeviceProgramsFailWithThePlatformsErrors) {
    DeviceHost host;
    struct Case {
        std::u16string path;
        uint32_t error;
    } cases[] = {{u"\\windows\\notaprogram.dll", 193}, // not an image
                 {u"\\windows\\testlib.dll", 193},     // an image without a program entry
                 {u"\\nosuch.exe", 2}};
    for (const Case& c : cases) {
        const Loader::Launch launched = host.runtime().loader().launch(c.path, u"", false);
        EXPECT_EQ(launched.error, c.error);
        // A failed launch reports no process id, so a caller cannot go on to wait for a process
        // that never started.
        EXPECT_EQ(launched.processId, 0u);
    }
    std::lock_guard lock(host.kernel().mutex());
    // A refused launch must leave no half-made process behind in the kernel.
    EXPECT_EQ(host.kernel().processes().size(), std::size(kPopulation));
}

} // namespace
} // namespace kinglet::device::testing
