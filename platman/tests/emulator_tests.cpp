// The Platform Manager against real kinglet-emulator processes on loopback:
// built-in devices started on demand, device information per profile, file
// information and copies into the device's object store, and refusals.
#include "desktop/connection.h"
#include "desktop/emulator_pool.h"
#include "kinglet/platman/platform_manager.h"
#include "test_folder_name.h"

#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace kinglet::platman {
namespace {

// Drives real devices the way a desktop tool would: choose a device, connect, then copy, query,
// launch and stream over that connection. The fixture gives a test its own folder and one setup,
// which names the device and tells where the emulator program lies; ConnectBuiltIn turns a profile
// name into an open connection. The devices belong to the process-wide EmulatorPool, not to the
// fixture, so TearDown has to stop them before it removes the folder. Tests that need a device's
// endpoint or token ask the pool directly, and the last one forks desktop programs that each use
// the pool on their own.
class EmulatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // folders.
        folder =
            std::filesystem::temp_directory_path() /
            ("platman-emulator-" + std::to_string(::getpid()) + "-" + testing::TestFolderName());
        std::filesystem::create_directories(folder);
        setup.programFolder = std::filesystem::path(KINGLET_EMULATOR).parent_path();
        // The configuration lies inside the test's folder, so it starts out absent and goes away
        // with the folder in TearDown.
        setup.configFolder = folder / "config";
    }
    void TearDown() override {
        EmulatorPool::Instance().StopAll();
        std::filesystem::remove_all(folder);
    }
    // The built-in device of a profile, chosen and connected through the
    // user-interface object; null when either step fails.
    Ref<IConnection> ConnectBuiltIn(const std::string& profile) {
        // The name selects the profile, for example "Emulator: generic-x86-5". It stays in the
        // fixture's setup after the call, so CatalogueFile works with the last device chosen here.
        setup.deviceName = "Emulator: " + profile;
        Ref<IPlatformManagerUI> ui;
        Ref<IPlatform> platform;
        Ref<IDevice> device;
        Ref<IConnection> connection;
        // A fatal ASSERT returns without a value and would not compile in a function that returns
        // a Ref, hence EXPECT. The callers check the returned reference with ASSERT_TRUE instead.
        EXPECT_EQ(CreatePlatformManagerUI(setup, ui.Put()), kOk);
        if (Succeeded(ui->ChooseDevice(nullptr, nullptr, platform.Put(), device.Put())))
            ui->Connect(nullptr, device.get(), connection.Put());
        return connection;
    }
    // The catalogue's file for the device, as the desktop looks it up.
    std::string CatalogueFile(const DeviceInformation& info, const std::string& name) {
        Ref<IPlatformManager> manager;
        Ref<IPlatformCollection> platforms;
        uint32_t count = 0;
        // Failures come back as an empty path. That is no regular file, so the caller's check
        // fails with its own message.
        if (Failed(CreatePlatformManager(setup, manager.Put())) ||
            Failed(manager->GetPlatforms(platforms.Put())) || Failed(platforms->GetCount(&count)))
            return {};
        for (uint32_t p = 0; p < count; ++p) {
            Ref<IPlatform> platform;
            Ref<IFileCollection> files;
            uint32_t fileCount = 0;
            platforms->GetItem(p, platform.Put());
            platform->GetFiles(files.Put());
            files->GetCount(&fileCount);
            for (uint32_t f = 0; f < fileCount; ++f) {
                Ref<IFileEntry> entry;
                uint32_t architecture = 0, major = 0, minor = 0;
                std::string path;
                files->GetItem(f, entry.Put());
                entry->GetProcessorArchitecture(&architecture);
                entry->GetOsMajor(&major);
                entry->GetOsMinor(&minor);
                entry->GetPath(&path);
                // Architecture and both version numbers must be equal, with no fallback to a near
                // version. Only the last part of the path is compared, so the folder does not
                // matter; the case of the name does. The first match ends the search.
                if (architecture == info.processorArchitecture && major == info.osMajor &&
                    minor == info.osMinor && std::filesystem::path(path).filename() == name)
                    return path;
            }
        }
        return {};
    }
    // Sends one message to the echo program and checks that it comes back.
    void Echo(IStream* stream, const std::string& text) {
        // The count must be 1 to 1048576: the echo program takes 0 as the end and leaves on
        // anything larger. Its answer is the bare bytes without a count, so the length to receive
        // has to come from here.
        uint32_t count = static_cast<uint32_t>(text.size()), done = 0;
        // A failed ASSERT leaves only this helper; the calling test goes on with its next line.
        ASSERT_EQ(stream->Send(4, &count, &done), kOk);
        ASSERT_EQ(stream->Send(count, text.data(), &done), kOk);
        std::string back(text.size(), '\0');
        ASSERT_EQ(stream->PrepareReceive(&count), kOk);
        ASSERT_EQ(stream->Receive(count, back.data(), &done), kOk);
        // The whole message has to arrive in one Receive: for the message of 100000 bytes, done
        // must be 100000 and not the size of a first piece.
        EXPECT_EQ(done, count);
        EXPECT_EQ(back, text);
    }
    std::string PcFile(const std::string& name, const std::string& content) {
        // The stream is a temporary, so the file is flushed and closed when this statement ends,
        // before anyone opens it by the returned path. Binary mode keeps its size equal to
        // content.size().
        std::ofstream(folder / name, std::ios::binary) << content;
        return (folder / name).string();
    }

    std::filesystem::path folder;
    PlatformManagerSetup setup;
};

TEST_F(EmulatorTest, DeviceInformationPerProfile) {
    struct Case {
        const char* profile;
        uint32_t architecture;
        uint16_t major, minor;
    };
    // The two arm profiles share architecture 5 and differ only in version, so the catalogue
    // search below has to tell 5.0 from 4.20 to find the right file.
    for (const Case& c : {Case{"quillon-arm-5", 5, 5, 0}, Case{"generic-arm-4", 5, 4, 20},
                          Case{"generic-x86-5", 0, 5, 0}}) {
        SCOPED_TRACE(c.profile);
        Ref<IConnection> connection = ConnectBuiltIn(c.profile);
        ASSERT_TRUE(connection);
        DeviceInformation info;
        ASSERT_EQ(connection->GetDeviceInformation(&info), kOk);
        EXPECT_EQ(info.processorArchitecture, c.architecture);
        EXPECT_EQ(info.osMajor, c.major);
        EXPECT_EQ(info.osMinor, c.minor);
        std::string toolhelp = CatalogueFile(info, "toolhelp.dll");
        EXPECT_TRUE(std::filesystem::is_regular_file(toolhelp))
            << "the catalogue ships toolhelp.dll";
    }
}

// The echo program copied and launched; its stream is created before or
// after the launch.
class EchoOverStream : public EmulatorTest, public ::testing::WithParamInterface<bool> {};

TEST_P(EchoOverStream, CopyLaunchAndEchoOverTheKingletStream) {
    bool desktopFirst = GetParam();
    Ref<IConnection> connection = ConnectBuiltIn("quillon-arm-5");
    ASSERT_TRUE(connection);
    ASSERT_EQ(connection->CopyFile(KINGLET_ECHO_PROGRAM, u"\\platmanecho.exe", kCopyOverwrite, 0),
              kOk);
    Ref<IStream> stream;
    Status opened = kFail;
    if (desktopFirst) {
        // CreateStream waits for the device's end, which exists only once the program runs. On the
        // test's own thread it would hold up the Launch that it is waiting for.
        std::thread opener(
            [&] { opened = connection->CreateStream(KingletStreamId(), 0, 0, stream.Put()); });
        // Gives the opener time to be waiting first. The sleep only steers the order; the two ends
        // must pair whichever of them wins.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // EXPECT, because an ASSERT would return while opener is still joinable, and destroying a
        // joinable std::thread terminates the process.
        EXPECT_EQ(connection->Launch(u"\\platmanecho.exe"), kOk);
        // The join also makes opened and stream, which the other thread writes, ready to be read
        // below.
        opener.join();
    } else {
        ASSERT_EQ(connection->Launch(u"\\platmanecho.exe"), kOk);
        // Here the program gets the head start, so that its end of the stream is the one already
        // waiting.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        opened = connection->CreateStream(KingletStreamId(), 0, 0, stream.Put());
    }
    ASSERT_EQ(opened, kOk);
    Echo(stream.get(), "hello from the desktop");
    // Large, yet below the program's limit of 1048576 bytes.
    Echo(stream.get(), std::string(100000, 'z'));
    // A count of 0 makes the program leave its loop, close the stream and exit.
    uint32_t end = 0, done = 0;
    EXPECT_EQ(stream->Send(4, &end, &done), kOk);
    // The program ended its session: the stream reports the loss.
    uint8_t byte;
    uint32_t one = 1;
    EXPECT_LT(stream->Receive(one, &byte, &done), 0);
}

INSTANTIATE_TEST_SUITE_P(BothOrders, EchoOverStream, ::testing::Values(true, false),
                         [](const auto& param) {
                             // The result becomes the last part of the test's name. gtest requires
                             // these suffixes to be unique and made of letters, digits and
                             // underscores.
                             return param.param ? "DesktopFirst" : "ProgramFirst";
                         });

TEST_F(EmulatorTest, AProgramThatEndsWithoutClosingBreaksItsStream) {
    Ref<IConnection> connection = ConnectBuiltIn("quillon-arm-5");
    ASSERT_TRUE(connection);
    ASSERT_EQ(connection->CopyFile(KINGLET_ECHO_PROGRAM, u"\\platmanecho.exe", kCopyOverwrite, 0),
              kOk);
    ASSERT_EQ(connection->Launch(u"\\platmanecho.exe"), kOk);
    Ref<IStream> stream;
    ASSERT_EQ(connection->CreateStream(KingletStreamId(), 0, 0, stream.Put()), kOk);
    // On this count the program returns at once and skips close, destroy and FreeLibrary. Nothing
    // but the end of its process is left to tell the desktop that the stream is over.
    uint32_t leave = 0xFFFFFFFF, done = 0;
    ASSERT_EQ(stream->Send(4, &leave, &done), kOk);
    // The receive runs on another thread so that the wait for it can be bounded.
    auto receive = std::async(std::launch::async, [&] {
        uint32_t reply = 0, got = 0;
        return stream->Receive(4, &reply, &got);
    });
    // Giving up after 5 seconds is not enough by itself: get() and the destructor of a future from
    // std::async both wait for the thread, so a stuck receive has to be released first.
    bool ended = receive.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    if (!ended)
        stream->Close(); // unblock the receive so that the test ends
    EXPECT_TRUE(ended) << "the desktop still waits on a stream whose program is gone";
    EXPECT_LT(receive.get(), 0);
}

TEST_F(EmulatorTest, LaunchesOnlyDevicePrograms) {
    Ref<IConnection> connection = ConnectBuiltIn("generic-arm-4");
    ASSERT_TRUE(connection);
    // The copy must succeed, since the store takes any content; the .exe name does not help the
    // text file when it is launched.
    ASSERT_EQ(
        connection->CopyFile(PcFile("notes.exe", "just text"), u"\\notes.exe", kCopyOverwrite, 0),
        kOk);
    EXPECT_EQ(connection->Launch(u"\\notes.exe"), kBadProgram);
    // This path is refused as such, with a different status from a file that is merely not a
    // program.
    EXPECT_EQ(connection->Launch(u"\\windows"), kAccessDenied);
}

TEST_F(EmulatorTest, CopyIntoTheObjectStoreKeepsSizeAndTime) {
    Ref<IConnection> connection = ConnectBuiltIn("quillon-arm-5");
    ASSERT_TRUE(connection);
    std::string content(150000, 'a');
    std::string pc = PcFile("agent.exe", content);
    struct stat pcInfo {};
    ASSERT_EQ(::stat(pc.c_str(), &pcInfo), 0);
    // Shows that the store starts without the file, so that what is found later comes from this
    // copy. A null information pointer asks only whether the file exists.
    EXPECT_EQ(connection->GetFileInformation(u"\\kingletagent.exe", nullptr), kFileNotFound);
    ASSERT_EQ(connection->CopyFile(pc, u"\\kingletagent.exe", kCopyOverwrite, 0), kOk);
    DeviceFileInformation info;
    // Asked for in capitals although it was copied in small letters: device paths ignore case.
    ASSERT_EQ(connection->GetFileInformation(u"\\KINGLETAGENT.EXE", &info), kOk);
    EXPECT_EQ(info.size, content.size());
    // The store keeps times to the second or better; compare whole seconds.
    uint64_t seconds = static_cast<uint64_t>(pcInfo.st_mtim.tv_sec) + 11644473600ull;
    // Device times count units of 100 ns from 1601, host times seconds from 1970, and 11644473600
    // seconds lie between the two. A host time of 1000000000 s is therefore 12644473600 s here, or
    // 126444736000000000 units.
    EXPECT_EQ(info.lastWriteTime / 10000000ull, seconds);
    // Without the overwrite flag an existing file is refused, even when the source is the same.
    EXPECT_EQ(connection->CopyFile(pc, u"\\kingletagent.exe", 0, 0), kFileExists);
    // Copying does not create missing folders, and the overwrite flag does not change that.
    EXPECT_EQ(connection->CopyFile(pc, u"\\no such folder\\a.exe", kCopyOverwrite, 0),
              kPathNotFound);
}

TEST_F(EmulatorTest, RefusesWrongTokensAndPathsOutsideTheStore) {
    Ref<IConnection> connection = ConnectBuiltIn("generic-x86-5");
    ASSERT_TRUE(connection);
    std::string pc = PcFile("evil", "x");
    // Three ways to point out of the store: climbing with "..", a host path with forward slashes,
    // and a drive letter. The status is kAccessDenied and not kFileNotFound, so it is the form of
    // the path that is refused.
    for (const char16_t* path : {u"\\..\\..\\etc\\evil", u"/tmp/evil", u"C:\\evil"}) {
        EXPECT_EQ(connection->CopyFile(pc, path, kCopyOverwrite, 0), kAccessDenied);
        EXPECT_EQ(connection->Launch(path), kAccessDenied);
    }
    // A well-formed path that names nothing gets the other status, which keeps the two refusals
    // apart.
    EXPECT_EQ(connection->Launch(u"\\missing.exe"), kFileNotFound);
    // Another desktop without the token gets nothing, and the device goes on serving.
    RunningEmulator running;
    // Supplies the endpoint of the profile's device, so that the token is the only thing wrong in
    // the attempt below.
    ASSERT_EQ(EmulatorPool::Instance().Ensure(setup.programFolder / "kinglet-emulator",
                                              "generic-x86-5", &running, nullptr),
              kOk);
    Ref<IConnection> stranger;
    EXPECT_EQ(Connection::Open(running.endpoint, "guessed-token", stranger.Put()), kAccessDenied);
    DeviceInformation info;
    EXPECT_EQ(connection->GetDeviceInformation(&info), kOk);
}

TEST_F(EmulatorTest, ASwitchedOffDeviceIsUnreachableAndItsSessionsEnd) {
    Ref<IConnection> connection = ConnectBuiltIn("generic-x86-5");
    ASSERT_TRUE(connection);
    ASSERT_EQ(connection->CopyFile(KINGLET_ECHO_PROGRAM, u"\\platmanecho.exe", kCopyOverwrite, 0),
              kOk);
    ASSERT_EQ(
        connection->CopyFile(KINGLET_POWER_OFF_PROGRAM, u"\\platmanoff.exe", kCopyOverwrite, 0),
        kOk);
    ASSERT_EQ(connection->Launch(u"\\platmanecho.exe"), kOk);
    Ref<IStream> stream;
    ASSERT_EQ(connection->CreateStream(KingletStreamId(), 0, 0, stream.Put()), kOk);
    Echo(stream.get(), "before");

    ASSERT_EQ(connection->Launch(u"\\platmanoff.exe"), kOk);
    // The stream breaks, and so does the connection that was open.
    uint32_t count = 4, done = 0;
    uint8_t reply[4];
    EXPECT_LT(stream->Receive(count, reply, &done), 0);
    DeviceInformation info;
    EXPECT_LT(connection->GetDeviceInformation(&info), 0);
    // A new connection finds the device off.
    RunningEmulator running;
    ASSERT_EQ(EmulatorPool::Instance().Ensure(setup.programFolder / "kinglet-emulator",
                                              "generic-x86-5", &running, nullptr),
              kOk);
    Ref<IConnection> later;
    EXPECT_EQ(Connection::Open(running.endpoint, running.token, later.Put()), kNotReady);
    // Connecting through the Platform Manager switches it on again: the same
    // emulator boots and answers.
    const pid_t emulator = EmulatorPool::Instance().ProcessOf("generic-x86-5");
    Ref<IConnection> switchedOn = ConnectBuiltIn("generic-x86-5");
    ASSERT_TRUE(switchedOn);
    EXPECT_EQ(switchedOn->GetDeviceInformation(&info), kOk);
    EXPECT_EQ(EmulatorPool::Instance().ProcessOf("generic-x86-5"), emulator);
}

// The entries of a folder, by name.
std::vector<std::string> EntriesOf(const std::filesystem::path& folder) {
    // Looks one level deep and returns the names in no fixed order; a folder that does not exist
    // makes the iterator throw.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

// A desktop program that starts a built-in device and then exits normally,
// crashes or is killed: its emulator goes with it every way, and nothing of
// either stays in the temporary folder once the next built-in device has
// started (which removes what dead owners left) and stopped. The devices'
// logs are files of their own in the user's state folder.
TEST_F(EmulatorTest, BuiltInDeviceStopsWhenTheProgramEnds) {
    const std::filesystem::path temp = folder / "tmp";
    const std::filesystem::path state = folder / "state";
    std::filesystem::create_directories(temp);
    // Copied into strings, because the setenv calls below may invalidate the pointers that getenv
    // returned.
    const std::string oldTemp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    const std::string oldState = std::getenv("XDG_STATE_HOME") ? std::getenv("XDG_STATE_HOME") : "";
    ::setenv("TMPDIR", temp.c_str(), 1);
    ::setenv("XDG_STATE_HOME", state.c_str(), 1);
    for (int ending : {0, SIGSEGV, SIGKILL}) {
        SCOPED_TRACE(ending == 0 ? "exited" : ending == SIGSEGV ? "crashed" : "killed");
        // True for the crash as well as for SIGKILL: both end the child by a signal, without
        // running destructors.
        const bool killed = ending != 0;
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        // The parent's pool holds no emulator at this point, in the first round because none was
        // started and later because each round ends with StopAll. The child therefore owns only
        // the one it starts itself.
        pid_t program = ::fork();
        if (program == 0) {
            ::close(ends[0]);
            RunningEmulator running;
            Status status = EmulatorPool::Instance().Ensure(
                setup.programFolder / "kinglet-emulator", "generic-arm-4", &running, nullptr);
            // Port 0 tells the parent that the emulator did not start.
            uint16_t port = Succeeded(status) ? running.endpoint.port : 0;
            if (::write(ends[1], &port, sizeof port) != sizeof port)
                ::_exit(2);
            if (killed) {
                // A core limit of 0 keeps the deliberate crash from leaving a core file. Restoring
                // the default action matters for SIGSEGV, which a handler could otherwise catch;
                // SIGKILL cannot be caught at all.
                const rlimit noCore{0, 0};
                ::setrlimit(RLIMIT_CORE, &noCore);
                ::signal(ending, SIG_DFL);
                ::raise(ending);
            }
            std::exit(0); // static destructors run: the pool stops its emulators
        }
        ::close(ends[1]);
        uint16_t port = 0;
        // The parent has closed its own copy of the write end; while that stayed open, a child
        // that died early could not show up as end of file and this read would hang.
        ASSERT_EQ(::read(ends[0], &port, sizeof port), static_cast<ssize_t>(sizeof port));
        ::close(ends[0]);
        ASSERT_NE(port, 0);
        ::waitpid(program, nullptr, 0);
        Status reached = kOk;
        // An emulator may need a moment to notice that its owner is gone. While it still accepts
        // connections this waits 50 ms and tries again, up to 60 times, or about 3 seconds of
        // waiting; the first failed connect ends the loop.
        for (int tries = 0; tries < 60 && Succeeded(reached); ++tries) {
            Socket socket;
            reached = Socket::Connect({"127.0.0.1", port}, std::chrono::milliseconds(500), &socket);
            if (Succeeded(reached))
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_EQ(reached, kUnreachable) << "the emulator outlived its desktop program";

        RunningEmulator next;
        EXPECT_EQ(EmulatorPool::Instance().Ensure(setup.programFolder / "kinglet-emulator",
                                                  "generic-arm-4", &next, nullptr),
                  kOk);
        EmulatorPool::Instance().StopAll();
        EXPECT_EQ(EntriesOf(temp), std::vector<std::string>{}) << "left in the temporary folder";
    }
    size_t logs = 0;
    for (const std::string& name : EntriesOf(state / "kinglet" / "logs"))
        logs += name.starts_with("emulator-generic-arm-4-") && name.ends_with(".log");
    // Three endings with two emulators each, the child's and the parent's next one, make 6. Fewer
    // would mean that one log replaced another.
    EXPECT_EQ(logs, 6u) << "one log per emulator started";
    ::setenv("TMPDIR", oldTemp.c_str(), 1);
    // An empty saved value stands for a variable that was not set, so it is removed again.
    if (oldTemp.empty())
        ::unsetenv("TMPDIR");
    ::setenv("XDG_STATE_HOME", oldState.c_str(), 1);
    if (oldState.empty())
        ::unsetenv("XDG_STATE_HOME");
}

} // namespace
} // namespace kinglet::platman
