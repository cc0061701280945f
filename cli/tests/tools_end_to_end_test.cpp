// kinglet heap-map and drivers against one emulated device on the desk: a
// kinglet-emulator process this test starts and serves to every kinglet run
// (a device entry with an address and a token), so that what one run changes
// the next one sees.
#include "program_output.h"

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <set>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kinglet::cli {
namespace {

namespace fs = std::filesystem;

const fs::path kProgramFolder = KINGLET_PROGRAM_FOLDER;
// The doubled backslashes are single ones at run time. The tests put the name in single quotes on
// the command line so that the shell leaves them alone.
constexpr char kGps[] = "Drivers\\BuiltIn\\GPS";

using testing::Capture;
using testing::Outcome;

// The emulator and its folder are static and shared by the whole suite, so a driver loaded in one
// test would still be loaded in the next. The activation test therefore ends by deactivating what
// it loaded.
class ToolsEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // mkdtemp replaces the X characters in place, which is why the pattern is a modifiable
        // string.
        std::string pattern = (fs::temp_directory_path() / "kinglet-cli-tools-XXXXXX").string();
        s_folder = ::mkdtemp(pattern.data());
        // This folder holds devices.json, since Kinglet() passes s_folder as XDG_CONFIG_HOME. It
        // has to exist first because an ofstream does not create folders.
        fs::create_directories(s_folder / "kinglet");
        fs::create_directories(s_folder / "tmp");
        fs::create_directories(s_folder / "state");
        const std::string address = StartDevice();
        if (address.empty()) {
            return;
        }
        // The port is chosen only when the emulator starts, so the entry is written after
        // StartDevice. The extra pair of braces makes "devices" an array of one object. The
        // temporary stream closes at the end of the statement, so the file is complete before a
        // kinglet run reads it.
        std::ofstream(s_folder / "kinglet" / "devices.json")
            << nlohmann::json{{"devices",
                               {{{"name", "Desk"},
                                 {"address", address},
                                 {"tokenFile", (s_folder / "token").string()}}}}};
    }
    static void TearDownTestSuite() {
        // The check matters beyond tidiness: kill with -1 would signal every process the user may
        // signal. Waiting for the exit keeps the emulator from using the folder while it is
        // removed.
        if (s_emulator > 0) {
            ::kill(s_emulator, SIGTERM);
            ::waitpid(s_emulator, nullptr, 0);
        }
        std::error_code ignored;
        fs::remove_all(s_folder, ignored);
    }
    void SetUp() override {
        if (s_emulator <= 0) {
            GTEST_SKIP() << "kinglet-emulator did not start serving connections";
        }
    }

    // kinglet-emulator with the default profile on a free loopback port; its
    // first line says where.
    static std::string StartDevice() {
        int output[2];
        if (::pipe(output) != 0) {
            return {};
        }
        s_emulator = ::fork();
        if (s_emulator == 0) {
            ::dup2(output[1], STDOUT_FILENO);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, STDERR_FILENO);
            ::setenv("TMPDIR", (s_folder / "tmp").c_str(), 1);
            const std::string program = (kProgramFolder / "kinglet-emulator").string();
            const std::string token = (s_folder / "token").string();
            const std::string state = (s_folder / "state").string();
            ::execl(program.c_str(), program.c_str(), "--listen", "127.0.0.1:0", "--token-file",
                    token.c_str(), "--state-dir", state.c_str(), nullptr);
            ::_exit(127);
        }
        ::close(output[1]);
        std::string seen;
        char c = 0;
        // With the parent's write end closed above, read returns 0 once the child has exited, so a
        // failed start ends the loop instead of blocking it. Reading single bytes stops right at
        // the first newline.
        while (seen.find('\n') == std::string::npos && ::read(output[0], &c, 1) == 1) {
            seen += c;
        }
        ::close(output[0]);
        const auto at = seen.find("listening on ");
        if (at == std::string::npos) {
            return {};
        }
        return seen.substr(at + 13, seen.find('\n', at) - at - 13);
    }

    // The arguments go into a shell command line unchanged, so callers quote backslashes and
    // spaces themselves. Input from /dev/null means a question for confirmation gets no answer,
    // and the timeout keeps a hanging run from stopping the suite.
    static Outcome Kinglet(const std::string& arguments) {
        return Capture("XDG_CONFIG_HOME='" + s_folder.string() + "' TMPDIR='" +
                       (s_folder / "tmp").string() + "' timeout 120 '" +
                       (kProgramFolder / "kinglet").string() + "' --device Desk " + arguments +
                       " 2>/dev/null </dev/null");
    }

    // The loaded drivers ("Active") or the offered ones ("Available") that kinglet drivers lists.
    static std::set<std::string> Drivers(const std::string& list) {
        const Outcome run = Kinglet("drivers --format json");
        // EXPECT is used because ASSERT macros return without a value and cannot stand in a
        // function that returns one. If the output is not JSON, parse throws and the test fails
        // there.
        EXPECT_EQ(run.status, 0);
        std::set<std::string> drivers;
        for (const auto& row : nlohmann::json::parse(run.out)) {
            if (row.at("List") == list) {
                drivers.insert(row.at("Driver").get<std::string>());
            }
        }
        return drivers;
    }

    static inline fs::path s_folder;
    // Stays -1 until fork succeeds, which is what SetUp and TearDownTestSuite test for.
    static inline pid_t s_emulator = -1;
};

TEST_F(ToolsEndToEnd, ActivateTheOfferedDriverThenDeactivateIt) {
    // The rest makes sense only if the driver starts out offered and not loaded, so these two stop
    // the test.
    ASSERT_TRUE(Drivers("Available").contains(kGps));
    ASSERT_FALSE(Drivers("Active").contains(kGps));
    EXPECT_EQ(Kinglet(std::string("drivers activate '") + kGps + "'").status, 1)
        << "not confirmed: nothing is done";
    ASSERT_EQ(Kinglet(std::string("drivers activate '") + kGps + "' --yes").status, 0);
    EXPECT_TRUE(Drivers("Active").contains(kGps));
    const std::string active = Kinglet("reg-export HKEY_LOCAL_MACHINE 'Drivers\\Active'").out;
    // The exported text holds single backslashes here, unlike registry editor files, where they
    // are doubled.
    EXPECT_NE(active.find("\"Key\" = \"Drivers\\BuiltIn\\GPS\""), std::string::npos) << active;
    EXPECT_EQ(Kinglet(std::string("drivers activate '") + kGps + "' --yes").status, 1)
        << "loaded already";

    ASSERT_EQ(Kinglet(std::string("drivers deactivate '") + kGps + "' --yes").status, 0);
    EXPECT_FALSE(Drivers("Active").contains(kGps));
    EXPECT_EQ(Kinglet("reg-export HKEY_LOCAL_MACHINE 'Drivers\\Active'").out.find("GPS"),
              std::string::npos);
    // The exit status tells the failures apart: 1 for an action not confirmed or already done, 4
    // for a driver that does not exist, 2 for an unknown subcommand.
    EXPECT_EQ(Kinglet("drivers deactivate 'Drivers\\BuiltIn\\Nothing' --yes").status, 4);
    EXPECT_EQ(Kinglet("drivers switch-on GPS").status, 2);
}

TEST_F(ToolsEndToEnd, HeapMapOfAProcess) {
    std::string filesys;
    for (const auto& row :
         nlohmann::json::parse(Kinglet("ps --columns PID,Process --format json").out)) {
        if (row.at("Process") == "filesys.exe") {
            // The PID stays the text that ps printed and is passed to heap-map as it is.
            filesys = row.at("PID").get<std::string>();
        }
    }
    ASSERT_FALSE(filesys.empty());
    const Outcome json = Kinglet("heap-map " + filesys + " --format json");
    ASSERT_EQ(json.status, 0);
    const auto map = nlohmann::json::parse(json.out);
    // Only the start of the title is compared, because the PID after it comes from the running
    // emulator.
    EXPECT_TRUE(map.at("title").get<std::string>().starts_with("Heap Map - filesys.exe [PID:"));
    ASSERT_EQ(map.at("heaps").size(), 2u); // as the profile gives filesys.exe
    EXPECT_EQ(map.at("categories").size(), 6u);
    for (const auto& heap : map.at("heaps")) {
        EXPECT_TRUE(heap.at("% Free Space").get<std::string>().ends_with("%"));
    }
    const Outcome table = Kinglet("heap-map " + filesys);
    EXPECT_EQ(table.status, 0);
    EXPECT_NE(table.out.find("Fragamented Space"), std::string::npos) << table.out;
    EXPECT_EQ(Kinglet("heap-map " + filesys + " --compact --format json").status, 0);
    // A process that does not exist gives 4, the same status as the unknown driver above.
    EXPECT_EQ(Kinglet("heap-map 0x7FFFFFF0").status, 4);
}

} // namespace
} // namespace kinglet::cli
