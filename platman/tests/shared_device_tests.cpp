// Built-in devices shared through the user's state folder, against real
// kinglet-emulator processes: one device for every program, detached from the
// one that started it, its storage kept across a stop and forgotten by a
// reset; and the emulator ending itself after its idle time.
#include "desktop/connection.h"
#include "desktop/process_file.h"
#include "kinglet/platman/built_in_devices.h"
#include "kinglet/platman/connection_service.h"
#include "kinglet/platman/device_store.h"
#include "kinglet/platman/platform_manager.h"

#include <chrono>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kinglet::platman {
namespace {

namespace fs = std::filesystem;
// Checks devices that several programs share by using the same setup against a real emulator, with
// a separate temporary folder for each test. The fixture points its setup at that folder, and
// every Connect builds a new user-interface object from it, so two connections in one test stand
// for two programs. State reads the device's process id and running flag between steps, and the
// tests compare those ids to tell a reused emulator from a fresh one. The last test leaves the
// fixture aside: it forks the emulator itself and speaks to it through a plain service socket.
constexpr char kDeviceName[] = "Emulator: quillon-arm-5";

fs::path FreshFolder() {
    // The process id keeps parallel runs of the test program apart, and the test name keeps tests
    // within one run apart.
    const fs::path folder = fs::temp_directory_path() /
                            ("platman-shared-" + std::to_string(::getpid()) + "-" +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder);
    return folder;
}

// The parent process id of a process, from /proc.
long ParentOf(long pid) {
    const std::string stat = ProcessFile(static_cast<pid_t>(pid), "stat");
    const size_t name = stat.rfind(')');
    if (name == std::string::npos)
        return -1;
    return std::stol(stat.substr(name + 4));
}

// The process is an emulator whose command line names the folder.
bool RunsIn(long pid, const fs::path& folder) {
    return ProcessFile(static_cast<pid_t>(pid), "cmdline").find(folder.string()) !=
           std::string::npos;
}

// The processes whose command line names the folder (the emulators of a home).
std::vector<long> ProcessesIn(const fs::path& folder) {
    std::vector<long> found;
    std::error_code ended;
    for (fs::directory_iterator entry("/proc", ended), end; !ended && entry != end;
         entry.increment(ended)) {
        const std::string name = entry->path().filename().string();
        if (name.find_first_not_of("0123456789") == std::string::npos &&
            RunsIn(std::stol(name), folder))
            found.push_back(std::stol(name));
    }
    return found;
}

bool WaitFor(std::chrono::milliseconds timeout, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The condition is tested before the deadline, so it runs at least once even with a zero
    // timeout.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

class SharedDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = FreshFolder();
        setup.programFolder = fs::path(KINGLET_EMULATOR).parent_path();
        setup.configFolder = folder / "config";
        setup.stateFolder = folder / "state";
        setup.deviceName = kDeviceName;
    }
    void TearDown() override {
        std::string ignored;
        // The emulator outlives its connections, so it must be stopped before its folder is
        // removed. The result is dropped because a test may end with no device running.
        StopBuiltInDevice(setup, kDeviceName, &ignored);
        fs::remove_all(folder);
    }
    // A connection as a program of its own makes it: a fresh user-interface object.
    Ref<IConnection> Connect() {
        // The user interface, platform and device references end with this call; the caller holds
        // only the connection and ends the session by dropping it. If no device can be chosen the
        // result is empty, so callers assert it first.
        Ref<IPlatformManagerUI> ui;
        Ref<IPlatform> platform;
        Ref<IDevice> device;
        Ref<IConnection> connection;
        EXPECT_EQ(CreatePlatformManagerUI(setup, ui.Put()), kOk);
        if (Succeeded(ui->ChooseDevice(nullptr, nullptr, platform.Put(), device.Put()))) {
            EXPECT_EQ(ui->Connect(nullptr, device.get(), connection.Put()), kOk);
        }
        return connection;
    }
    BuiltInDeviceState State() {
        BuiltInDeviceState state;
        std::string error;
        // A device that is not running is still a successful query, with running false; only a
        // real failure reports the error text.
        EXPECT_EQ(QueryBuiltInDevice(setup, kDeviceName, &state, &error), kOk) << error;
        return state;
    }
    bool HasFile(IConnection* connection, const std::u16string& path) {
        return Succeeded(connection->GetFileInformation(path, nullptr));
    }
    std::string PcFile(const std::string& content) {
        // The temporary stream closes at the end of this statement, so the content is on disk
        // before CopyFile reads it.
        std::ofstream(folder / "note.txt") << content;
        return (folder / "note.txt").string();
    }

    fs::path folder;
    PlatformManagerSetup setup;
};

TEST_F(SharedDeviceTest, EveryProgramReachesTheOneDeviceWhichOutlivesThem) {
    EXPECT_FALSE(State().running);
    Ref<IConnection> first = Connect();
    ASSERT_TRUE(first);
    const BuiltInDeviceState started = State();
    ASSERT_TRUE(started.running);
    EXPECT_EQ(started.profile, "quillon-arm-5");
    EXPECT_EQ(started.idleMinutes, DeviceEntry::kDefaultIdleMinutes);
    EXPECT_NE(ParentOf(started.processId), ::getpid()) << "the device is no child of its starter";
    ASSERT_EQ(first->CopyFile(PcFile("kept"), u"\\kept.txt", kCopyOverwrite, 0), kOk);

    Ref<IConnection> second = Connect();
    ASSERT_TRUE(second);
    // An equal process id shows that the second connection joined the running emulator instead of
    // starting another.
    EXPECT_EQ(State().processId, started.processId);
    EXPECT_TRUE(HasFile(second.get(), u"\\kept.txt")) << "both programs see one device";
    first = Ref<IConnection>();
    second = Ref<IConnection>();
    EXPECT_TRUE(State().running) << "the device stays up after its sessions end";
    // Started by another program, the device is found, not started again.
    Ref<IConnection> third = Connect();
    ASSERT_TRUE(third);
    EXPECT_EQ(State().processId, started.processId);
}

TEST_F(SharedDeviceTest, StorageSurvivesAStopAndAResetForgetsIt) {
    {
        Ref<IConnection> connection = Connect();
        ASSERT_TRUE(connection);
        ASSERT_EQ(connection->CopyFile(PcFile("kept"), u"\\kept.txt", kCopyOverwrite, 0), kOk);
    }
    // Taken before the stop, while the state still describes the running emulator.
    const long before = State().processId;
    std::string error;
    ASSERT_EQ(StopBuiltInDevice(setup, kDeviceName, &error), kOk) << error;
    EXPECT_FALSE(State().running);
    // Matching the folder as well as the id means that a reused process id does not count as the
    // old emulator.
    EXPECT_FALSE(RunsIn(before, folder)) << "the stopped emulator is gone";
    {
        Ref<IConnection> connection = Connect();
        ASSERT_TRUE(connection);
        EXPECT_NE(State().processId, before) << "a fresh emulator after the stop";
        EXPECT_TRUE(HasFile(connection.get(), u"\\kept.txt")) << "storage kept across restarts";
    }
    // The device is running again here, so the reset has to stop it as well as drop its storage.
    ASSERT_EQ(ResetBuiltInDevice(setup, kDeviceName, &error), kOk) << error;
    EXPECT_FALSE(State().running);
    Ref<IConnection> connection = Connect();
    ASSERT_TRUE(connection);
    EXPECT_FALSE(HasFile(connection.get(), u"\\kept.txt"))
        << "a reset boots the profile as shipped";
}

// A device that was switched off (the monitor's Shutdown) is switched on by
// the next connection, as by its power button: the same emulator boots again,
// with its storage.
TEST_F(SharedDeviceTest, AConnectionSwitchesOnADeviceThatIsOff) {
    Ref<IConnection> first = Connect();
    ASSERT_TRUE(first);
    const long pid = State().processId;
    ASSERT_EQ(first->CopyFile(PcFile("kept"), u"\\kept.txt", kCopyOverwrite, 0), kOk);
    ASSERT_EQ(first->CopyFile(KINGLET_POWER_OFF_PROGRAM, u"\\off.exe", kCopyOverwrite, 0), kOk);
    ASSERT_EQ(first->Launch(u"\\off.exe"), kOk);
    DeviceInformation info;
    ASSERT_TRUE(WaitFor(std::chrono::seconds(10), [&] {
        return Failed(first->GetDeviceInformation(&info));
    })) << "the session of a device switched off ends";
    first = Ref<IConnection>();

    Ref<IConnection> again = Connect();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->GetDeviceInformation(&info), kOk);
    EXPECT_EQ(State().processId, pid) << "switched on, not started again";
    EXPECT_TRUE(HasFile(again.get(), u"\\kept.txt"));
}

// A program that ends while its device is still booting leaves that device
// to the others: a stop ends it, and a connection uses it rather than
// starting a second emulator on the same storage.
TEST_F(SharedDeviceTest, ADeviceWhoseStarterDiedWhileItBootedIsStoppedAndNotStartedTwice) {
    const fs::path home = folder / "state" / "devices";
    for (const bool stopFirst : {true, false}) {
        SCOPED_TRACE(stopFirst ? "stopped" : "connected to");
        const pid_t starter = ::fork();
        if (starter == 0) {
            Connect();
            ::_exit(0);
        }
        ASSERT_GT(starter, 0);
        const bool booting =
            WaitFor(std::chrono::seconds(10), [&] { return !ProcessesIn(home).empty(); });
        ::kill(starter, SIGKILL);
        ::waitpid(starter, nullptr, 0);
        ASSERT_TRUE(booting);
        if (stopFirst) {
            std::string error;
            ASSERT_EQ(StopBuiltInDevice(setup, kDeviceName, &error), kOk) << error;
            EXPECT_TRUE(WaitFor(std::chrono::seconds(3), [&] { return ProcessesIn(home).empty(); }))
                << "the device booting for a program that ended is stopped too";
            continue;
        }
        Ref<IConnection> connection = Connect();
        ASSERT_TRUE(connection);
        EXPECT_EQ(ProcessesIn(home).size(), 1u) << "one emulator for the device";
        EXPECT_EQ(ProcessesIn(home), std::vector<long>{State().processId});
    }
}

TEST_F(SharedDeviceTest, AddressDevicesAndUnknownNamesAreNoBuiltInDevices) {
    fs::create_directories(setup.configFolder);
    std::ofstream(setup.configFolder / "devices.json") << R"({"devices": [
        {"name": "Desk", "address": "127.0.0.1:9", "tokenFile": "/nonexistent"}]})";
    BuiltInDeviceState state;
    std::string error;
    // A listed device with an address is refused as the wrong kind, while a name found nowhere
    // gives kFileNotFound below.
    EXPECT_EQ(QueryBuiltInDevice(setup, "Desk", &state, &error), kInvalidArgument);
    EXPECT_NE(error.find("not a built-in emulator"), std::string::npos) << error;
    EXPECT_EQ(StopBuiltInDevice(setup, "Nobody", &error), kFileNotFound);
    setup.stateFolder.clear();
    EXPECT_EQ(ResetBuiltInDevice(setup, "Desk", &error), kInvalidArgument);
}

// The emulator alone: it stays while a connection is open and ends once none
// has been open for its idle time, removing its address file.
TEST(EmulatorIdleExit, EndsAfterItsIdleTimeAndNotWhileUsed) {
    const fs::path folder = FreshFolder();
    const fs::path address = folder / "address";
    const pid_t pid = ::fork();
    // The child either becomes the emulator or leaves through _exit, so it never runs on into the
    // remaining tests.
    if (pid == 0) {
        const std::string tokenFile = (folder / "token").string();
        const std::string addressFile = address.string();
        ::execl(KINGLET_EMULATOR, KINGLET_EMULATOR, "--token-file", tokenFile.c_str(),
                "--address-file", addressFile.c_str(), "--idle-exit", "2", nullptr);
        ::_exit(127);
    }
    ASSERT_GT(pid, 0);
    // The address file is the sign that the emulator is up; it holds the address followed by the
    // process id.
    ASSERT_TRUE(WaitFor(std::chrono::seconds(20), [&] { return fs::exists(address); }));
    std::ifstream in(address);
    std::string listened;
    long written = 0;
    in >> listened >> written;
    EXPECT_EQ(written, pid);
    Endpoint endpoint;
    ASSERT_TRUE(ParseEndpoint(listened, &endpoint));
    std::string token;
    ASSERT_EQ(LoadOrCreateToken(folder / "token", &token), kOk);
    {
        Socket held;
        ASSERT_EQ(OpenServiceSocket(endpoint, token, &held), kOk);
        // Held for 3.5 seconds, longer than the idle time of 2, so an emulator that ignored open
        // connections would already have ended.
        std::this_thread::sleep_for(std::chrono::milliseconds(3500));
        EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), 0) << "ended while a connection was open";
    }
    int status = -1;
    const auto closed = std::chrono::steady_clock::now();
    EXPECT_TRUE(
        WaitFor(std::chrono::seconds(8), [&] { return ::waitpid(pid, &status, WNOHANG) == pid; }));
    // Idle time must count from the close. Counted from the start it would have run out already,
    // and the exit would come at once.
    EXPECT_GE(std::chrono::steady_clock::now() - closed, std::chrono::milliseconds(1000));
    // The initial -1 does not read as a normal exit, so this also fails if the process was never
    // reaped.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(fs::exists(address));
    // Zero means the child is still running and needs ending; once reaped above, the call returns
    // -1 and the kill is skipped.
    if (::waitpid(pid, nullptr, WNOHANG) == 0) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
    }
    fs::remove_all(folder);
}

} // namespace
} // namespace kinglet::platman
