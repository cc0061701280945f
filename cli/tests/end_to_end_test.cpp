// kinglet against a real emulated device: the program runs as its own process,
// platman starts kinglet-emulator with the Quillon profile as the user's
// shared device (in a private state folder; each test resets it, so that it
// starts from the profile), the real agent is deployed and every answer
// travels over the real stream. Expectations come from the profile the device
// boots, not from a copy of its output.
#include "program_output.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace kinglet::cli {
namespace {

namespace fs = std::filesystem;

const fs::path kProgramFolder = KINGLET_PROGRAM_FOLDER;
const fs::path kProfile = KINGLET_QUILLON_PROFILE;

using testing::Capture;
using testing::Outcome;

class KingletEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string pattern = (fs::temp_directory_path() / "kinglet-cli-XXXXXX").string();
        s_config = ::mkdtemp(pattern.data());
        fs::create_directories(s_config / "kinglet");
        std::ofstream(s_config / "kinglet" / "devices.json") << R"({"devices": [
            {"name": "Quillon", "emulator": {"profile": "quillon-arm-5"}},
            {"name": "OS4", "emulator": {"profile": "generic-arm-4"}},
            {"name": "X86", "emulator": {"profile": "generic-x86-5"}}]})";
    }
    static void TearDownTestSuite() {
        for (const char* device : {"Quillon", "OS4", "X86"})
            KingletOn(device, "device stop");
        std::error_code ignored;
        fs::remove_all(s_config, ignored);
    }
    void SetUp() override {
        if (!EmulatorServesConnections()) {
            GTEST_SKIP() << "kinglet-emulator has no connection service in this build";
        }
        // Connecting and deploying are the link's to test (its end-to-end
        // tests fail loudly); these tests are about what kinglet does once
        // connected, so they wait for a device that can be reached.
        static const bool reachable = Kinglet("sysinfo").status != 3;
        if (!reachable) {
            GTEST_SKIP() << "the emulated device cannot be reached through the Platform Manager";
        }
        ASSERT_EQ(Kinglet("device reset").status, 0);
    }

    static bool EmulatorServesConnections() {
        return Capture((kProgramFolder / "kinglet-emulator").string() + " --help 2>&1")
                   .out.find("--listen") != std::string::npos;
    }
    // What kinglet prints on standard output (and with "2>&1" its errors too).
    static Outcome Kinglet(const std::string& arguments,
                           const std::string& errors = "2>/dev/null") {
        return KingletOn("Quillon", arguments, errors);
    }
    static Outcome KingletOn(const std::string& device, const std::string& arguments,
                             const std::string& errors = "2>/dev/null") {
        return Capture("XDG_CONFIG_HOME='" + s_config.string() + "' XDG_STATE_HOME='" +
                       (s_config / "state").string() + "' timeout 120 '" +
                       (kProgramFolder / "kinglet").string() + "' --device " + device + " " +
                       arguments + " " + errors);
    }
    // The ids of the device's processes of that name, in list order.
    static std::vector<std::string> ProcessIdsOf(const std::string& name) {
        std::vector<std::string> ids;
        for (const auto& row :
             nlohmann::json::parse(Kinglet("ps --columns PID,Process --format json").out)) {
            if (row.at("Process") == name) {
                ids.push_back(row.at("PID").get<std::string>());
            }
        }
        return ids;
    }
    static nlohmann::json ProfileProcesses() {
        std::ifstream file(kProfile);
        return nlohmann::json::parse(file).at("processes");
    }

    static inline fs::path s_config;
};

TEST_F(KingletEndToEnd, ProcessListShowsEveryProcessOfTheProfileAndTheAgent) {
    const Outcome run = Kinglet("ps --columns PID,Process --format json");
    ASSERT_EQ(run.status, 0);
    const auto rows = nlohmann::json::parse(run.out);
    std::set<std::string> shown;
    for (const auto& row : rows) {
        shown.insert(row.at("Process").get<std::string>());
        EXPECT_TRUE(row.at("PID").get<std::string>().starts_with("0x"));
    }
    for (const auto& process : ProfileProcesses()) {
        EXPECT_TRUE(shown.count(process.at("name").get<std::string>())) << process.at("name");
    }
    EXPECT_TRUE(shown.count("kingletagent.exe"));
}

TEST_F(KingletEndToEnd, DetailListsAnswerForAListedProcessAndRefuseAnUnknownOne) {
    const auto rows = nlohmann::json::parse(Kinglet("ps --columns PID,Process --format json").out);
    std::string explorer;
    for (const auto& row : rows) {
        if (row.at("Process") == "explorer.exe") {
            explorer = row.at("PID").get<std::string>();
        }
    }
    ASSERT_FALSE(explorer.empty());
    // Handles come from the helper library alone; without it the list is empty.
    const bool helperBuilt = fs::exists(kProgramFolder / "arch/ARM/kinglethelper.dll");
    for (const char* list : {"threads", "modules", "handles", "windows", "heaps", "memory"}) {
        const Outcome run = Kinglet(std::string(list) + " " + explorer + " --format csv");
        EXPECT_EQ(run.status, 0) << list;
        if (std::string(list) != "handles" || helperBuilt) {
            EXPECT_GT(std::count(run.out.begin(), run.out.end(), '\n'), 1)
                << list << ": " << run.out;
        }
    }
    EXPECT_EQ(Kinglet("threads 0x7FFFFFF0").status, 4);
}

// The files filesys.exe holds open from boot are listed by their names.
TEST_F(KingletEndToEnd, HandlesNameTheFilesFilesysHoldsOpen) {
    if (!fs::exists(kProgramFolder / "arch/ARM/kinglethelper.dll")) {
        GTEST_SKIP() << "handles come from the helper library, which this build lacks";
    }
    const auto filesys = ProcessIdsOf("filesys.exe");
    ASSERT_EQ(filesys.size(), 1u);
    const Outcome run =
        Kinglet("handles " + filesys[0] + " --columns Type,'Obj Name' --format json");
    ASSERT_EQ(run.status, 0);
    std::set<std::string> files;
    for (const auto& row : nlohmann::json::parse(run.out)) {
        if (row.at("Type") == "PFSD") {
            std::string name = row.at("Obj Name").get<std::string>();
            std::transform(name.begin(), name.end(), name.begin(), ::tolower);
            files.insert(name);
        }
    }
    std::set<std::string> declared;
    for (const auto& process : ProfileProcesses()) {
        if (process.at("name") != "filesys.exe") {
            continue;
        }
        for (const auto& handle : process.value("handles", nlohmann::json::array())) {
            if (handle.at("type") == "file") {
                std::string path = handle.at("path").get<std::string>();
                std::transform(path.begin(), path.end(), path.begin(), ::tolower);
                declared.insert(path);
            }
        }
    }
    ASSERT_FALSE(declared.empty());
    EXPECT_EQ(files, declared) << run.out;
}

TEST_F(KingletEndToEnd, RawProbeAndSystemInformation) {
    const Outcome raw =
        Kinglet("raw --request 'CMD_LIST_PROCESSES 0' --reply list:1156 "
                "--request 'CMD_GET_SYSTEM_INFO 0' --reply fixed:888 --format json");
    ASSERT_EQ(raw.status, 0);
    const auto results = nlohmann::json::parse(raw.out);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_TRUE(results[0].at("ok").get<bool>());
    EXPECT_EQ(results[0].at("reply").get<std::string>().size() % (2 * 1156), 0u);
    EXPECT_EQ(results[1].at("reply").get<std::string>().size(), 2u * 888);

    const Outcome info = Kinglet("sysinfo");
    EXPECT_EQ(info.status, 0);
    EXPECT_NE(info.out.find("Norvane Quillon Platform"), std::string::npos) << info.out;
}

// The device tools: the System Information rows carry the profile's adapters,
// the board variables written are the ones read back from the board's
// flash, the physical pages of a committed block are listed page by page.
TEST_F(KingletEndToEnd, DeviceToolsOnTheQuillonBoard) {
    const auto info = nlohmann::json::parse(Kinglet("sysinfo --format json").out);
    std::map<std::string, std::vector<std::string>> values;
    for (const auto& row : info) {
        values[row.at("Name").get<std::string>()].push_back(row.at("Value").get<std::string>());
    }
    std::ifstream networkFile(kProfile.parent_path() / "network.json");
    const auto network = nlohmann::json::parse(networkFile);
    std::vector<std::string> names;
    for (const auto& adapter : network.at("adapters")) {
        names.push_back(adapter.at("name").get<std::string>());
    }
    EXPECT_EQ(values["Adapter Name"], names);
    EXPECT_EQ(values["Adapter Address"].at(0), "00 0E 4B 17 2A 91");
    EXPECT_EQ(values["Host Name"], std::vector<std::string>{"Quillon"});
    EXPECT_EQ(values["Platform Name"], std::vector<std::string>{"Norvane Quillon Platform"});

    const Outcome set = Kinglet("board-vars --set serial=KINGLET-END-TO-END-0123456789ABCDEF --set "
                                "token=4660 --format csv");
    ASSERT_EQ(set.status, 0) << set.out;
    EXPECT_NE(set.out.find("Serial Number,KINGLET-END-TO-END-0123456789AB\r\n"), std::string::npos)
        << set.out;
    EXPECT_NE(set.out.find("Quillon Options,0x00001234\r\n"), std::string::npos) << set.out;
    EXPECT_NE(set.out.find("Device Name,Quillon\r\n"), std::string::npos) << set.out;

    // The first committed block of explorer.exe's memory map.
    const auto memory = nlohmann::json::parse(
        Kinglet("memory 0x84001AD2 --format json --columns 'Base Address,Type'").out);
    std::string address;
    for (const auto& row : memory) {
        const std::string base = row.at("Base Address").get<std::string>();
        const std::string type = row.at("Type").get<std::string>();
        if (base.starts_with("  ") && type != "Free" && type != "Reserved") {
            address = base.substr(2);
            break;
        }
    }
    ASSERT_FALSE(address.empty());
    const Outcome pages = Kinglet("physical-pages 0x84001AD2 " + address + " --format csv");
    ASSERT_EQ(pages.status, 0) << pages.out;
    EXPECT_EQ(pages.out.rfind("Virtual Address,Physical Address\r\n" + address + ",", 0), 0u)
        << pages.out;
    EXPECT_GT(std::count(pages.out.begin(), pages.out.end(), '\n'), 1) << pages.out;
}

TEST_F(KingletEndToEnd, ActionsChangeTheDevice) {
    // The kill is checked in the same session through the raw probe:
    // terminate, then list again.
    const auto rows = nlohmann::json::parse(Kinglet("ps --columns PID,Process --format json").out);
    std::string calc;
    for (const auto& row : rows) {
        if (row.at("Process") == "calc.exe") {
            calc = row.at("PID").get<std::string>();
        }
    }
    ASSERT_FALSE(calc.empty());
    const std::string before =
        nlohmann::json::parse(
            Kinglet("raw --request 'CMD_LIST_PROCESSES 0' --reply list:1156 --format json").out)[0]
            .at("reply");
    const Outcome raw = Kinglet("raw --request 'CMD_TERMINATE_PROCESS " + calc +
                                "' --reply none --request 'CMD_LIST_PROCESSES 0' --reply list:1156 "
                                "--format json");
    ASSERT_EQ(raw.status, 0);
    const auto results = nlohmann::json::parse(raw.out);
    const std::string after = results[1].at("reply");
    EXPECT_EQ(after.size() + 2 * 1156, before.size()); // one record fewer

    const fs::path bitmap = s_config / "screen.bmp";
    ASSERT_EQ(Kinglet("capture '" + bitmap.string() + "'").status, 0);
    std::ifstream file(bitmap, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_GE(bytes.size(), 54u);
    EXPECT_EQ(bytes.substr(0, 2), "BM");

    // The whole tree below the key is exported, with the starting key's own values.
    const Outcome exported = Kinglet("reg-export HKEY_LOCAL_MACHINE");
    EXPECT_EQ(exported.status, 0);
    EXPECT_NE(exported.out.find("Norvane Quillon Platform"), std::string::npos) << exported.out;
}

// The device outlives each command: what one command does, the next one sees,
// until a reset returns the device to its profile's state.
TEST_F(KingletEndToEnd, TheDeviceKeepsWhatEachCommandDidUntilAReset) {
    const auto processIds = [] {
        const auto ids = ProcessIdsOf("calc.exe");
        return std::set<std::string>(ids.begin(), ids.end());
    };
    const std::set<std::string> booted = processIds();
    ASSERT_FALSE(booted.empty());
    const std::string calc = *booted.begin();
    const Outcome status = Kinglet("device status Quillon");
    EXPECT_EQ(status.status, 0);
    EXPECT_NE(status.out.find("state: running"), std::string::npos) << status.out;
    EXPECT_NE(status.out.find("profile: quillon-arm-5"), std::string::npos) << status.out;

    ASSERT_EQ(Kinglet("kill " + calc).status, 0);
    EXPECT_EQ(processIds().count(calc), 0u) << "the killed process stays dead in the next command";

    const fs::path reg = s_config / "added.reg";
    std::ofstream(reg) << "[HKEY_LOCAL_MACHINE\\Software\\KingletKept]\n\"Mark\"=\"still here\"\n";
    ASSERT_EQ(Kinglet("reg-import '" + reg.string() + "'").status, 0);
    const Outcome exported = Kinglet("reg-export HKEY_LOCAL_MACHINE Software");
    EXPECT_NE(exported.out.find("still here"), std::string::npos) << exported.out;

    ASSERT_EQ(Kinglet("device reset Quillon").status, 0);
    EXPECT_NE(Kinglet("device status Quillon").out.find("state: stopped"), std::string::npos);
    EXPECT_EQ(processIds(), booted) << "a reset boots the profile's processes";
    EXPECT_EQ(Kinglet("reg-export HKEY_LOCAL_MACHINE Software").out.find("still here"),
              std::string::npos);
    EXPECT_EQ(Kinglet("device frobnicate Quillon").status, 2);
    EXPECT_EQ(Kinglet("device status Nobody").status, 4);
}

// The device's own programs start from its ROM as the boot starts them: a
// further process with its threads and its windows.
TEST_F(KingletEndToEnd, RunStartsAProgramOfTheDevicesRom) {
    const auto calcs = [] { return ProcessIdsOf("calc.exe"); };
    const auto before = calcs();
    ASSERT_EQ(Kinglet("run '\\windows\\calc.exe'").status, 0);
    const auto after = calcs();
    ASSERT_EQ(after.size(), before.size() + 1);
    const std::string started = after.back();
    EXPECT_EQ(std::count(before.begin(), before.end(), started), 0);
    const Outcome windows = Kinglet("windows " + started + " --format csv --columns Caption");
    EXPECT_EQ(windows.status, 0);
    EXPECT_GT(std::count(windows.out.begin(), windows.out.end(), '\n'), 1) << windows.out;
    const Outcome threads = Kinglet("threads " + started + " --format csv");
    EXPECT_GT(std::count(threads.out.begin(), threads.out.end(), '\n'), 1) << threads.out;
    // A file that is no program, and one that is not there, start nothing and
    // fail with the program's name and the reason.
    for (const auto& [program, reason] :
         {std::pair{"\\readme.txt", "\\readme.txt is not a valid Win32 application."},
          std::pair{"\\windows\\absent.exe",
                    "cannot start \\windows\\absent.exe: The system cannot find the file"}}) {
        const Outcome failed = Kinglet(std::string("run '") + program + "'", "2>&1");
        EXPECT_EQ(failed.status, 1) << program;
        EXPECT_NE(failed.out.find(std::string("kinglet run: ") + reason), std::string::npos)
            << failed.out;
    }
    EXPECT_EQ(calcs(), after) << "a file that is no program starts nothing";
}

// Shut down as the monitor's Shutdown command does (off, forced), the device
// is switched on again by the next command that connects to it.
TEST_F(KingletEndToEnd, ACommandAfterAShutdownSwitchesTheDeviceOnAgain) {
    // The emulator's line of the device's status ("process: PID").
    const auto emulatorProcess = [] {
        const std::string status = Kinglet("device status").out;
        const size_t line = status.find("process:");
        return line == std::string::npos ? std::string()
                                         : status.substr(line, status.find('\n', line) - line);
    };
    ASSERT_EQ(Kinglet("ps --columns Process --format csv").status, 0);
    const std::string before = emulatorProcess();
    ASSERT_FALSE(before.empty());
    ASSERT_EQ(Kinglet("raw --request 'CMD_SET_POWER_STATE 0x00021000' --reply none").status, 0);
    const Outcome listed = Kinglet("ps --columns Process --format csv");
    EXPECT_EQ(listed.status, 0);
    EXPECT_NE(listed.out.find("nk.exe"), std::string::npos) << listed.out;
    EXPECT_EQ(emulatorProcess(), before) << "the same emulator, switched on";
}

// A program started between two snapshots shows in their comparison as the
// new process with its threads and windows; the snapshot files hold what the
// lists showed then.
TEST_F(KingletEndToEnd, DiffOfSnapshotsAroundAStartedProgram) {
    const fs::path before = s_config / "before.json";
    const fs::path after = s_config / "after.json";
    ASSERT_EQ(Kinglet("snapshot '" + before.string() + "'").status, 0);
    ASSERT_EQ(Kinglet("run '\\windows\\calc.exe'").status, 0);
    ASSERT_EQ(Kinglet("snapshot '" + after.string() + "'").status, 0);
    const Outcome diff =
        Kinglet("diff '" + before.string() + "' '" + after.string() + "' --format json");
    fs::remove(before);
    fs::remove(after);
    ASSERT_EQ(diff.status, 0);
    const auto result = nlohmann::json::parse(diff.out);
    std::vector<nlohmann::json> started;
    for (const auto& row : result.at("growth")) {
        if (row.at("Note") == "new" && row.at("Process") == "calc.exe") {
            started.push_back(row);
        }
    }
    ASSERT_EQ(started.size(), 1u) << diff.out;
    EXPECT_NE(started[0].at("Threads"), "0");
    EXPECT_NE(started[0].at("Windows"), "0");
    EXPECT_EQ(started[0].at("Heap Bytes").get<std::string>().front(), '+');
    const std::string pid = started[0].at("PID");
    bool listedAsAdded = false;
    for (const auto& changes : result.at("changes")) {
        if (changes.at("kind") == "processes") {
            for (const auto& key : changes.at("added")) {
                listedAsAdded = listedAsAdded || key == pid;
            }
        }
    }
    EXPECT_TRUE(listedAsAdded) << diff.out;
    EXPECT_EQ(Kinglet("snapshot '" + (s_config / "absent" / "s.json").string() + "'").status, 1)
        << "a file that cannot be written fails the command";
}

// kinglet watch prints a line at each sample with the series asked for; the
// heap and handle figures are those the process's lists give.
TEST_F(KingletEndToEnd, WatchPrintsTheSeriesOfAProcess) {
    const std::string explorer = ProcessIdsOf("explorer.exe").at(0);
    const Outcome watch = Kinglet("watch " + explorer +
                                  " --series cpu,heap,handles --format csv --count 3 --period 100");
    ASSERT_EQ(watch.status, 0);
    std::istringstream lines(watch.out);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "Sample,Time (ms),CPU %,Heap bytes,Handles\r");
    const auto handles =
        nlohmann::json::parse(Kinglet("handles " + explorer + " --format json").out);
    int64_t heapBytes = 0;
    for (const auto& block : nlohmann::json::parse(
             Kinglet("heaps " + explorer + " --columns 'Block Size,Flags' --format json").out)) {
        if (block.at("Flags").get<std::string>().find("Free") == std::string::npos) {
            heapBytes += std::stoll(block.at("Block Size").get<std::string>());
        }
    }
    int samples = 0;
    while (std::getline(lines, line)) {
        ++samples;
        std::vector<std::string> cells;
        std::istringstream fields(line.substr(0, line.find('\r')));
        for (std::string cell; std::getline(fields, cell, ',');) {
            cells.push_back(cell);
        }
        ASSERT_EQ(cells.size(), 5u) << line;
        EXPECT_EQ(cells[0], std::to_string(samples));
        EXPECT_EQ(cells[3], std::to_string(heapBytes));
        EXPECT_EQ(cells[4], std::to_string(handles.size()));
    }
    EXPECT_EQ(samples, 3);
    EXPECT_EQ(Kinglet("watch " + explorer + " --series cpu,memory").status, 2);
}

// Several commands at once share the one device: each deploys and starts its
// own agent there, none of them sees another's half-copied agent.
TEST_F(KingletEndToEnd, CommandsRunAtOnceShareTheDevice) {
    std::vector<std::thread> runs;
    std::vector<Outcome> outcomes(5);
    for (auto& outcome : outcomes) {
        runs.emplace_back([&outcome] { outcome = Kinglet("ps --columns Process --format csv"); });
    }
    for (auto& run : runs) {
        run.join();
    }
    for (const auto& outcome : outcomes) {
        EXPECT_EQ(outcome.status, 0);
        EXPECT_NE(outcome.out.find("nk.exe"), std::string::npos) << outcome.out;
    }
    EXPECT_NE(Kinglet("device status").out.find("state: running"), std::string::npos);
}

// A reset boots the whole device: a killed program is back, a started one is
// gone, and the process list (names and slots) is the boot's again.
TEST_F(KingletEndToEnd, AResetBootsTheProfilesProcessesAgain) {
    const auto listing = [] {
        const Outcome run = Kinglet("ps --columns Process,Slot --format csv");
        std::string kept;
        std::istringstream lines(run.out);
        for (std::string line; std::getline(lines, line);) {
            if (line.find("kingletagent.exe") == std::string::npos) {
                kept += line + "\n";
            }
        }
        return run.status == 0 ? kept : std::string();
    };
    const std::string booted = listing();
    ASSERT_FALSE(booted.empty());
    const auto rows = nlohmann::json::parse(Kinglet("ps --columns PID,Process --format json").out);
    std::string calc;
    for (const auto& row : rows) {
        if (row.at("Process") == "calc.exe") {
            calc = row.at("PID").get<std::string>();
        }
    }
    ASSERT_EQ(Kinglet("kill " + calc).status, 0);
    ASSERT_EQ(Kinglet("run '\\windows\\pword.exe'").status, 0);
    ASSERT_NE(listing(), booted);
    Kinglet("raw --request 'CMD_DEVICE_CONTROL 0x00010001' --reply none");
    std::string after;
    for (int attempt = 0; attempt < 40 && after.empty(); ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        after = listing();
    }
    EXPECT_EQ(after, booted);
}

// Whole-command output against files kept beside the tests: the cells exactly
// as the monitor shows them, for lists whose contents the profile fixes.
TEST_F(KingletEndToEnd, ListsPrintAsTheirGoldenFiles) {
    const fs::path golden = KINGLET_GOLDEN_FOLDER;
    const struct {
        const char* file;
        std::string arguments;
    } cases[] = {
        {"quillon-processes.csv",
         "ps --format csv --columns PID,Process,Slot,Threads,'Memory Base','Cmd line'"},
        {"quillon-explorer-modules.csv", "modules 0x84001AD2 --format csv --columns Name,'Addr "
                                         "Range','Image Size','Module Handle'"},
        {"quillon-explorer-windows.csv",
         "windows 0x84001AD2 --format csv --columns Handle,Caption,'Class Name',Status"},
    };
    for (const auto& c : cases) {
        std::ifstream file(golden / c.file);
        const std::string expected((std::istreambuf_iterator<char>(file)),
                                   std::istreambuf_iterator<char>());
        ASSERT_FALSE(expected.empty()) << c.file;
        std::string printed = Kinglet(c.arguments).out;
        // The agent's own process is the one row the profile does not fix.
        std::string kept;
        size_t start = 0;
        while (start < printed.size()) {
            const size_t end = printed.find('\n', start);
            const std::string line =
                printed.substr(start, end == std::string::npos ? end : end - start + 1);
            if (line.find("kingletagent.exe") == std::string::npos) {
                kept += line;
            }
            start = end == std::string::npos ? printed.size() : end + 1;
        }
        EXPECT_EQ(kept, expected) << c.file;
    }
}

TEST_F(KingletEndToEnd, CrackResolvesEachListedThreadStartOfExplorer) {
    const auto threads = nlohmann::json::parse(
        Kinglet("threads 0x84001AD2 --format json --columns 'TID,Start Address'").out);
    ASSERT_FALSE(threads.empty());
    const std::string symbols = (fs::path(KINGLET_IMAGES_DIR) / "ARM").string();
    std::set<std::string> functions;
    for (const auto& thread : threads) {
        const std::string start = thread.at("Start Address").get<std::string>();
        const Outcome crack =
            Kinglet("crack " + start + " --symbols '" + symbols + "' --format json");
        ASSERT_EQ(crack.status, 0) << start;
        std::map<std::string, std::string> items;
        for (const auto& row : nlohmann::json::parse(crack.out)) {
            items[row.at("Item").get<std::string>()] = row.at("Value").get<std::string>();
        }
        functions.insert(items["Function"]);
        EXPECT_EQ(items["Address"], start);
        EXPECT_TRUE(items["Location"].starts_with("In function " + items["Function"] + "(), Line "))
            << items["Location"];
        EXPECT_FALSE(items["Text"].empty()) << start << ": the source line's text";
        EXPECT_NE(items["Source"].find("emulator/images/src/"), std::string::npos);
    }
    for (const char* declared :
         {"TaskbarRefresh", "TaskbarDrawClock", "WinMainCRTStartup", "CoWaitForMultipleHandles"}) {
        EXPECT_TRUE(functions.count(declared)) << declared;
    }
    EXPECT_EQ(Kinglet("crack 0x10 --symbols '" + symbols + "'").status, 1)
        << "no module holds the address";
}

TEST_F(KingletEndToEnd, StackResolvesEveryFrameOfEveryThreadToAFunctionAndALine) {
    // Every thread of the devices' own programs stops deep in the images'
    // code (shared libraries' frames in the slot of the thread's process),
    // the ARM-mode code of the OS 4 device's walk processes among them; one
    // thread of the walker leaves its stack on purpose, and the device gives
    // no stack for it.
    struct Device {
        const char* name;
        const char* images; // under the images folder
    };
    for (const Device device :
         {Device{"Quillon", "ARM"}, Device{"OS4", "ARM/4.20"}, Device{"X86", "x86"}}) {
        SCOPED_TRACE(device.name);
        const std::string symbols = (fs::path(KINGLET_IMAGES_DIR) / device.images).string();
        size_t threads = 0;
        size_t leavingStack = 0;
        for (const auto& process : nlohmann::json::parse(
                 KingletOn(device.name, "ps --columns PID,Process --format json").out)) {
            const std::string name = process.at("Process").get<std::string>();
            if (name == "kingletagent.exe")
                continue;
            const std::string pid = process.at("PID").get<std::string>();
            for (const auto& thread : nlohmann::json::parse(
                     KingletOn(device.name, "threads " + pid + " --columns TID --format json")
                         .out)) {
                const std::string tid = thread.at("TID").get<std::string>();
                const Outcome stack = KingletOn(
                    device.name, "stack " + tid + " --symbols '" + symbols + "' --format json",
                    "2>&1");
                if (name == "armwalk.exe" &&
                    stack.out.find("the device sent no call stack") != std::string::npos) {
                    ++leavingStack;
                    continue;
                }
                ASSERT_EQ(stack.status, 0) << name << " " << tid << ": " << stack.out;
                const auto frames = nlohmann::json::parse(stack.out);
                EXPECT_GE(frames.size(), 3u) << name << " " << tid;
                for (const auto& frame : frames) {
                    const std::string row = frame.at("Frame").get<std::string>();
                    EXPECT_NE(row.find("emulator/images/src/"), std::string::npos)
                        << tid << ": " << row;
                    EXPECT_NE(row.find("()+"), std::string::npos) << tid << ": " << row;
                    EXPECT_NE(row.find(" (line "), std::string::npos) << tid << ": " << row;
                }
                ++threads;
            }
        }
        EXPECT_GT(threads, 20u);
        EXPECT_EQ(leavingStack, std::string(device.name) == "OS4" ? 1u : 0u);
    }
}

TEST_F(KingletEndToEnd, ModuleAtSplitsTheAddressAt64K) {
    const Outcome run = Kinglet("module-at 0x01FD1029");
    ASSERT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("ole32.dll at 0x01FD0000"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("base 0x01FD0000, offset 0x00001029"), std::string::npos) << run.out;
}

} // namespace
} // namespace kinglet::cli
