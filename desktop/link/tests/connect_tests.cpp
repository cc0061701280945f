/*
 * Drives CDeviceLink through connecting, deploying the device programs, disconnecting and losing
 * the device, with fakes in place of the platform manager. FakeWorld is the shared state: tests
 * set its answers and failure switches before connecting, and the objects made by FakeFactory
 * record copies, launches and streams in it. Its counts of live objects show whether the link
 * released what it took. The programs to deploy are real files in a temporary folder. A few tests
 * need no connection and check names, paths and text cutting.
 */
#include "fake_platman.h"
#include "kinglet/link/device_link.h"
#include "kinglet/link/link_access.h"
#include "kinglet/link/link_text.h"
#include "kinglet/platman/guid.h"
#include "wire_bytes.h"

#include <fstream>
#include <gtest/gtest.h>

namespace kinglet::link::testing {
namespace {

namespace fs = std::filesystem;

// A desktop program folder with device programs laid out under arch/.
class ProgramFolder {
public:
    // mkdtemp writes the final name into the pattern, so the string must be modifiable. Every
    // instance gets a folder of its own.
    ProgramFolder() {
        std::string pattern = (fs::temp_directory_path() / "kinglet-app-XXXXXX").string();
        m_path = ::mkdtemp(pattern.data());
    }
    // The overload with an error code does not report failures by throwing, which a destructor
    // must not do.
    ~ProgramFolder() {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    // Missing parent folders are created as well. The content is a filler, as the tests compare
    // paths.
    void Add(const fs::path& relative) {
        fs::create_directories((m_path / relative).parent_path());
        std::ofstream(m_path / relative) << "device program";
    }
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

// The default world connects without trouble once the agent and helper files exist, so a test
// states only what differs from that.
class ConnectTest : public ::testing::Test {
protected:
    ConnectTest() {
        link.SetPlatformManagerFactory(&factory);
        link.SetMessagePort(&messages);
        deploy.applicationFolder = app.Path();
        // With toolhelp.dll present on the device no copy of it is needed; tests that want the
        // copy clear this map.
        world.deviceFiles[u"\\windows\\toolhelp.dll"] = true;
        // Each entry holds processor, major and minor version and path. The first platform has the
        // right processor but another file, the second starts with the wrong processor, and two
        // entries then match 4.20, of which the earlier must win.
        world.platforms = {{{5, 4, 20, "/cat/ARM/4.20/other.dll"}},
                           {{0, 5, 0, "/cat/x86/5.00/toolhelp.dll"},
                            {5, 4, 20, "/cat/ARM/4.20/ToolHelp.DLL"},
                            {5, 4, 20, "/cat/second/toolhelp.dll"}}};
    }

    // The fixture's own address serves as owner window, which gives the tests a value to compare.
    bool Connect(bool deployAgent = true) { return link.Connect(this, deploy, deployAgent); }
    // Builds the complete expected list, so a comparison also fails on a second message.
    std::vector<ShownMessage> Only(const char* text, MessageIcon icon) {
        return {{kApplicationName, text, icon}};
    }

    ProgramFolder app;
    DeploySettings deploy;
    FakeWorld world;
    FakeFactory factory{world};
    RecordingMessages messages;
    // Declared last and therefore destroyed first, while the factory, the world and the message
    // port it points to still exist.
    CDeviceLink link;
};

// The agent lies both in the folder for version 5.00 and in the one above it, so the paths checked
// below prove that the version folder is preferred.
TEST_F(ConnectTest, DeploysFromTheVersionFolderAndOpensTheStream) {
    app.Add("arch/ARM/5.00/kingletagent.exe");
    app.Add("arch/ARM/5.00/kinglethelper.dll");
    app.Add("arch/ARM/kingletagent.exe");
    ASSERT_TRUE(Connect());
    EXPECT_TRUE(link.IsConnected());
    EXPECT_EQ(link.DeviceName(), "Quillon");
    EXPECT_EQ(link.OwnerWindow(), this);
    EXPECT_EQ(link.GetDeviceInfo()->processorArchitecture, 5u);
    EXPECT_EQ(link.GetDeviceInfo()->processorType, 2577u);
    EXPECT_EQ(link.GetDeviceInfo()->osMajor, 5);

    const fs::path version = app.Path() / "arch/ARM/5.00";
    ASSERT_EQ(world.copies.size(), 2u); // toolhelp already on the device
    EXPECT_EQ(world.copies[0].pcPath, (version / "kingletagent.exe").string());
    EXPECT_EQ(world.copies[0].devicePath, u"\\kingletagent.exe");
    EXPECT_EQ(world.copies[0].flags, platman::kCopyOverwrite);
    EXPECT_EQ(world.copies[1].pcPath, (version / "kinglethelper.dll").string());
    EXPECT_EQ(world.copies[1].devicePath, u"\\kinglethelper.dll");
    // Only the agent is started, from the path it was copied to; the helper is merely copied.
    EXPECT_EQ(world.launches, std::vector<std::u16string>{u"\\kingletagent.exe"});
    EXPECT_EQ(world.streamIds, std::vector<platman::Guid>{
                                   *platman::ParseGuid("{5EE24AFD-3C81-4E3E-8B05-32DD8CF0B17D}")});
    EXPECT_TRUE(messages.shown.empty());
    // The chooser's objects are gone; the manager and the connection stay.
    EXPECT_EQ(world.uis.count + world.platformObjects.count + world.devices.count, 0);
    EXPECT_EQ(world.managers.count, 1);
    EXPECT_EQ(world.connections.count, 1);

    // Connecting again while connected changes nothing.
    ASSERT_TRUE(Connect());
    EXPECT_EQ(world.streamIds.size(), 1u);
}

// The device reports version 4.20, for which no folder exists under arch/ARM. Clearing the device
// files forces the toolhelp copy, which makes three copies with toolhelp first.
TEST_F(ConnectTest, AMissingVersionFolderUsesTheArchitectureFolder) {
    world.information = {5, 0, 0, 4, 20};
    world.deviceFiles.clear();
    app.Add("arch/ARM/kingletagent.exe");
    app.Add("arch/ARM/kinglethelper.dll");
    ASSERT_TRUE(Connect());
    ASSERT_EQ(world.copies.size(), 3u);
    // The first catalogue file of the device's processor and version whose
    // name matches, without regard to case.
    EXPECT_EQ(world.copies[0].pcPath, "/cat/ARM/4.20/ToolHelp.DLL");
    EXPECT_EQ(world.copies[0].devicePath, u"\\windows\\toolhelp.dll");
    // No overwrite flag here, unlike the agent's copy.
    EXPECT_EQ(world.copies[0].flags, 0u);
    EXPECT_EQ(world.copies[1].pcPath, (app.Path() / "arch/ARM/kingletagent.exe").string());
}

// The platform gives no name and processor number 9 has none either, so the architecture part of
// the path is empty.
TEST_F(ConnectTest, AnUnnamedProcessorOfUnknownNumberLooksInAnEmptyNamedFolder) {
    world.processor = {false, ""};
    world.information = {9, 0, 0, 5, 0};
    app.Add("arch/kingletagent.exe");
    app.Add("arch/kinglethelper.dll");
    ASSERT_TRUE(Connect());
    // Compared as paths and not as strings, because an empty folder name may leave a doubled
    // separator that path comparison ignores.
    EXPECT_EQ(fs::path(world.copies.at(0).pcPath), app.Path() / "arch" / "" / "kingletagent.exe");
}

TEST_F(ConnectTest, WithoutDeploymentOnlyTheStreamIsOpened) {
    // Even a missing toolhelp.dll must not cause a copy when deployment is off.
    world.deviceFiles.clear();
    ASSERT_TRUE(Connect(false));
    EXPECT_TRUE(world.copies.empty());
    EXPECT_TRUE(world.launches.empty());
    EXPECT_EQ(world.streamIds.size(), 1u);
    EXPECT_TRUE(link.IsConnected());
}

TEST_F(ConnectTest, WithoutAHelperNameOnlyTheAgentIsCopied) {
    // No helper file is added to the folder either; with a helper name set, its absence would end
    // the connection.
    deploy.helperFile.reset();
    // Given without a closing backslash, so the expected paths also show that one is put in.
    deploy.deviceFolder = "\\Temp";
    app.Add("arch/ARM/kingletagent.exe");
    ASSERT_TRUE(Connect());
    ASSERT_EQ(world.copies.size(), 1u);
    EXPECT_EQ(world.copies[0].devicePath, u"\\Temp\\kingletagent.exe");
    EXPECT_EQ(world.launches.at(0), u"\\Temp\\kingletagent.exe");
}

// Each failure ends Connect with one message (or none) and leaves no stream.
TEST_F(ConnectTest, EachFailureShowsItsMessage) {
    // Stands for the folder in the expected texts. Each case gets its own folder, whose name is
    // not known yet when the table is built, and the loop swaps it in.
    const std::string arch = (app.Path() / "arch/ARM/").string();
    const struct {
        const char* name;
        std::function<void(FakeWorld&, ProgramFolder&)> arrange;
        std::string text; // empty: no message
        MessageIcon icon;
    } cases[] = {
        {"manager", [](FakeWorld& w, ProgramFolder&) { w.failCreateManager = true; },
         "Unable to instantiate Platform Manager", MessageIcon::Error},
        {"ui", [](FakeWorld& w, ProgramFolder&) { w.failCreateUI = true; },
         "Unable to instantiate Platform Manager UI", MessageIcon::Error},
        {"cancelled choice", [](FakeWorld& w, ProgramFolder&) { w.cancelChoice = true; }, "",
         MessageIcon::None},
        {"connection", [](FakeWorld& w, ProgramFolder&) { w.failConnect = true; },
         "Unable to establish connection with Quillon.", MessageIcon::Error},
        {"toolhelp not in catalogue",
         [](FakeWorld& w, ProgramFolder&) { w.deviceFiles.clear(), w.platforms.clear(); },
         "Can not find toolhelp.dll for target device", MessageIcon::None},
        {"toolhelp copy",
         [](FakeWorld& w, ProgramFolder&) {
             // Version 4.20 has a match in the catalogue, so the failure comes from the copy and
             // not from the search.
             w.deviceFiles.clear(), w.information = {5, 0, 0, 4, 20}, w.failToolhelpCopy = true;
         },
         "Failed to copy toolhelp.dll to target device", MessageIcon::None},
        {"agent", [](FakeWorld&, ProgramFolder&) {},
         "Cannot find '" + arch + "kingletagent.exe' for copying to target device",
         MessageIcon::None},
        {"helper", [](FakeWorld&, ProgramFolder& a) { a.Add("arch/ARM/5.00/kingletagent.exe"); },
         "Cannot find '" + arch + "5.00/kinglethelper.dll' for copying to target device",
         MessageIcon::None},
        {"agent copy",
         [](FakeWorld& w, ProgramFolder& a) {
             a.Add("arch/ARM/kingletagent.exe"), a.Add("arch/ARM/kinglethelper.dll");
             // The file is named by its device path. A filled failCopyOf also turns on the launch
             // check in the loop.
             w.failCopyOf = u"\\kingletagent.exe";
         },
         "Failed to copy kingletagent.exe to target device", MessageIcon::None},
        {"helper copy",
         [](FakeWorld& w, ProgramFolder& a) {
             a.Add("arch/ARM/kingletagent.exe"), a.Add("arch/ARM/kinglethelper.dll");
             w.failCopyOf = u"\\kinglethelper.dll";
         },
         "Failed to copy kinglethelper.dll to target device", MessageIcon::None},
        {"launch",
         [](FakeWorld& w, ProgramFolder& a) {
             a.Add("arch/ARM/kingletagent.exe"), a.Add("arch/ARM/kinglethelper.dll");
             w.failLaunch = true;
         },
         "Unable to launch client side program on Quillon.", MessageIcon::Error},
        {"stream",
         [](FakeWorld& w, ProgramFolder& a) {
             a.Add("arch/ARM/kingletagent.exe"), a.Add("arch/ARM/kinglethelper.dll");
             w.failStream = true;
         },
         "Unable to create a stream", MessageIcon::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramFolder folder;
        // Every case works on its own copy of the world, so switches and counts from one failure
        // do not reach the next.
        FakeWorld fresh = world;
        FakeFactory freshFactory(fresh);
        RecordingMessages shown;
        CDeviceLink failing;
        failing.SetPlatformManagerFactory(&freshFactory);
        failing.SetMessagePort(&shown);
        // Must run before Connect, which looks at the world and the folder.
        c.arrange(fresh, folder);
        DeploySettings settings = deploy;
        settings.applicationFolder = folder.Path();
        EXPECT_FALSE(failing.Connect(nullptr, settings, true));
        EXPECT_FALSE(failing.IsConnected());
        EXPECT_TRUE(failing.DeviceName().empty());
        std::string text = c.text;
        // Only messages that name a file contain the folder; the others pass through unchanged.
        if (const size_t at = text.find(arch); at != std::string::npos)
            text.replace(at, arch.size(), (folder.Path() / "arch/ARM/").string());
        if (text.empty())
            EXPECT_TRUE(shown.shown.empty());
        else
            EXPECT_EQ(shown.shown, (std::vector<ShownMessage>{{kApplicationName, text, c.icon}}));
        if (!fresh.failCopyOf.empty()) {
            EXPECT_TRUE(fresh.launches.empty()) << "nothing is launched after a failed copy";
        }
        // The chooser's objects must be gone after a failure too, before Disconnect is called.
        EXPECT_EQ(fresh.uis.count + fresh.platformObjects.count + fresh.devices.count, 0);
        // What stays for the caller's Disconnect is released by it.
        failing.Disconnect(false);
        EXPECT_EQ(fresh.managers.count + fresh.connections.count, 0);
    }
}

// The text before the name takes 36 characters, so of the 300 in the name at most 220 fit into the
// 256 of the message.
TEST_F(ConnectTest, ALongDeviceNameIsCutInTheMessage) {
    world.deviceName = std::string(300, 'd');
    world.failConnect = true;
    EXPECT_FALSE(Connect());
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text.size(), 256u);
    EXPECT_EQ(messages.shown[0].text.rfind("Unable to establish connection with ddd", 0), 0u);
}

// One link object goes through two sessions, the first ended with a request to the device, the
// second without.
TEST_F(ConnectTest, DisconnectEndsTheSessionWhenAsked) {
    ASSERT_TRUE(Connect(false));
    // The world keeps its own hold on the stream, so what was sent can still be read after the
    // link let go of it.
    ScriptedStream* stream = world.lastStream.get();
    link.Disconnect(true);
    EXPECT_EQ(stream->sent, Bytes(Wire().Header(0x000A0001, 0, 0)));
    EXPECT_TRUE(stream->closed);
    EXPECT_FALSE(link.IsConnected());
    EXPECT_TRUE(link.DeviceName().empty());
    EXPECT_EQ(world.managers.count + world.connections.count, 0);

    ASSERT_TRUE(Connect(false));
    // Fetched again because each connection opens a new stream.
    stream = world.lastStream.get();
    EXPECT_EQ(world.managers.count, 1); // a new manager for the new connection
    link.Disconnect(false);
    EXPECT_TRUE(stream->sent.empty());
    EXPECT_TRUE(stream->closed);

    // A link without stream releases what it holds and sends nothing.
    link.Disconnect(true);
    EXPECT_EQ(world.managers.count + world.connections.count, 0);
}

TEST_F(ConnectTest, ABrokenStreamClosesTheLinkEvenWhenEndingTheSession) {
    ASSERT_TRUE(Connect(false));
    // The very first write fails, so the closing request cannot go out; the link must release
    // everything all the same.
    world.lastStream->sendsBeforeFailure = 0;
    link.Disconnect(true);
    EXPECT_FALSE(link.IsConnected());
    EXPECT_EQ(world.managers.count + world.connections.count, 0);
}

// A device that stops answering: the stream's wait is bounded by the reply
// timeout, and when it runs out the user is told and the link is lost.
TEST_F(ConnectTest, ASilentDeviceEndsTheLinkWithItsMessage) {
    ASSERT_TRUE(Connect(false));
    EXPECT_EQ(world.lastStream->receiveTimeout, kDefaultReplyTimeout.count());
    link.Disconnect(false);
    // Set between two connections, as the timeout is seen to reach the stream when Connect opens
    // it.
    link.SetReplyTimeout(std::chrono::milliseconds(1500));
    ASSERT_TRUE(Connect(false));
    EXPECT_EQ(world.lastStream->receiveTimeout, 1500u);
    // Switched on after connecting, so that the read below is what runs into it.
    world.lastStream->stalls = true;
    uint8_t bytes[4];
    uint32_t read = 0;
    EXPECT_EQ(link.Read(bytes, sizeof bytes, &read), platman::kTimeout);
    // The failed read itself drops the link, without a call to Disconnect.
    EXPECT_FALSE(link.IsConnected());
    EXPECT_EQ(messages.shown, Only(kDeviceSilentText, MessageIcon::Error));
}

TEST_F(ConnectTest, DestructionReleasesEverythingWithoutTraffic) {
    bool destroyed = false;
    {
        CDeviceLink local;
        local.SetPlatformManagerFactory(&factory);
        ASSERT_TRUE(local.Connect(nullptr, deploy, false));
        world.lastStream->destroyed = &destroyed;
        // The world's own hold has to go, or the stream would outlive the link and the flag would
        // stay false.
        world.lastStream = {};
    }
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(world.managers.count + world.connections.count, 0);
}

// Works without a connection. The dialog's object is released afterwards, and when it cannot be
// created the call ends silently, with the count still at 1.
TEST_F(ConnectTest, ConfigureShowsTheDialogOfANewUserInterfaceObject) {
    link.ConfigurePlatformManager();
    EXPECT_EQ(world.configureCalls, 1);
    EXPECT_EQ(world.uis.count, 0);
    world.failCreateUI = true;
    link.ConfigurePlatformManager();
    EXPECT_EQ(world.configureCalls, 1);
    EXPECT_TRUE(messages.shown.empty());
}

TEST(LinkText, ArchitectureNamesAndDevicePaths) {
    // Only the low 16 bits select the name: 0x10005 gives 5 and so ARM. Numbers without a name
    // give empty text.
    const std::pair<uint32_t, const char*> names[] = {
        {0, "x86"},  {1, "MIPS"},    {2, "Alpha"}, {3, "PPC"}, {4, "SHX"},       {5, "ARM"},
        {6, "IA64"}, {7, "Alpha64"}, {8, ""},      {9, ""},    {0x10005, "ARM"}, {0xFFFF, ""}};
    for (const auto& [number, name] : names)
        EXPECT_EQ(ArchitectureNumberName(number), name) << number;

    // One backslash joins folder and file, and none is added when the folder already ends in one.
    // An empty folder means the root.
    EXPECT_EQ(DevicePath("\\", "kingletagent.exe"), u"\\kingletagent.exe");
    EXPECT_EQ(DevicePath("\\Windows", "a.dll"), u"\\Windows\\a.dll");
    EXPECT_EQ(DevicePath("\\Windows\\", "a.dll"), u"\\Windows\\a.dll");
    EXPECT_EQ(DevicePath("", "a.dll"), u"\\a.dll");
    // Both kinds of slash separate, even within one path.
    EXPECT_EQ(FileNameOfPath("/a/b\\c.dll"), "c.dll");
    EXPECT_EQ(FileNameOfPath("plain"), "plain");
    // The limit counts characters, not bytes: the second character takes two bytes, so two
    // characters keep three bytes and the pair is not split.
    EXPECT_EQ(CutToCharacters("h\xC3\xA9llo", 2), "h\xC3\xA9");
    EXPECT_EQ(CutToCharacters("abc", 5), "abc");
}

TEST_F(ConnectTest, TheProcessorNameOfThePlatformComesFirst) {
    FakeWorld named;
    named.processor = {true, "ARMV4I"};
    // Counted by reference, so it is given up with Release at the end and not with delete.
    FakePlatform* platform = new FakePlatform(named, {});
    // Number 0 means x86, so the first check shows the platform's name winning over the number.
    // Once the platform reports no name, its text is disregarded and the number decides.
    link.GetDeviceInfo()->processorArchitecture = 0;
    EXPECT_EQ(link.GetArchitectureName(platform), "ARMV4I");
    named.processor = {false, "ignored"};
    EXPECT_EQ(link.GetArchitectureName(platform), "x86");
    platform->Release();
}

} // namespace
} // namespace kinglet::link::testing
