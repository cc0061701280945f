// The desktop objects: device store, catalogue, and the user-interface object
// choosing and connecting devices (an address device served in process, and
// built-in emulator devices started on demand).
#include "desktop/emulator_pool.h"
#include "desktop/stream.h"
#include "fake_device.h"
#include "kinglet/platman/connection_service.h"
#include "kinglet/platman/device_store.h"
#include "kinglet/platman/platform_manager.h"

#include <fstream>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>

namespace kinglet::platman {
namespace {

// Gives each test its own program and config folders and a setup that points at them. Tests change
// setup, mostly deviceName, and then call ChooseAndConnect, which builds a new user-interface
// object from it each time, so a change takes effect at the next call.
class DesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep tests that run at the same time out of each
        // other's folders.
        folder = std::filesystem::temp_directory_path() /
                 ("platman-desktop-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder / "config");
        std::filesystem::create_directories(folder / "program" / "platforms");
        setup.programFolder = folder / "program";
        setup.configFolder = folder / "config";
    }
    void TearDown() override {
        // Emulators are stopped before the folder goes, since a test may have started one from the
        // program copied into it.
        EmulatorPool::Instance().StopAll();
        std::filesystem::remove_all(folder);
    }
    void Write(const std::filesystem::path& path, const std::string& text) {
        std::ofstream(path) << text;
    }
    // Chooses and connects through the user-interface object; null on failure.
    Ref<IConnection> ChooseAndConnect(std::string* chosenName = nullptr) {
        Ref<IPlatformManagerUI> ui;
        EXPECT_EQ(CreatePlatformManagerUI(setup, ui.Put()), kOk);
        Ref<IPlatform> platform;
        Ref<IDevice> device;
        Ref<IConnection> connection;
        // No window and no platform are passed in, so setup alone decides the choice. A failed
        // choice must leave both results null, which is checked here for every test that expects a
        // refusal.
        if (Failed(ui->ChooseDevice(nullptr, nullptr, platform.Put(), device.Put()))) {
            EXPECT_FALSE(platform || device);
            return connection;
        }
        if (chosenName)
            device->GetName(chosenName);
        // A failed Connect must likewise leave the connection null, so callers need only test the
        // returned reference.
        if (Failed(ui->Connect(nullptr, device.get(), connection.Put()))) {
            EXPECT_FALSE(connection);
        }
        return connection;
    }

    std::filesystem::path folder;
    PlatformManagerSetup setup;
};

TEST_F(DesktopTest, FreshStoreOffersShippedProfilesQuillonFirst) {
    // Only quillon gets a device.json, so the test can tell a processor read from that file from
    // one that is not known yet.
    std::filesystem::create_directories(folder / "profiles" / "quillon");
    Write(folder / "profiles" / "quillon" / "device.json", R"({"processor": "ARM"})");
    // The list names quillon last and with a "(default)" mark. The result must have it first,
    // without the mark, and armce42 next, so the order becomes quillon, armce42, x86ce5.
    std::vector<ShippedProfile> shipped = QuillonFirst(
        ParseProfileList("armce42\nx86ce5\nquillon  (default)\n", folder / "profiles"));
    DeviceStore store;
    // No devices.json exists in the config folder yet, which is why Load fills the store from the
    // shipped list.
    ASSERT_EQ(DeviceStore::Load(folder / "config" / "devices.json", shipped, &store), kOk);
    ASSERT_EQ(store.devices().size(), 3u);
    EXPECT_EQ(store.devices()[0].profile, "quillon");
    EXPECT_EQ(store.devices()[1].profile, "armce42");
    EXPECT_EQ(store.devices()[0].kind, DeviceEntry::Kind::Emulator);
    EXPECT_EQ(store.devices()[0].processor, "ARM");
    EXPECT_EQ(store.devices()[1].processor, ""); // no device.json: known once connected
}

TEST_F(DesktopTest, StoreRoundTripsAndRefusesBadEntries) {
    std::filesystem::path file = folder / "config" / "devices.json";
    DeviceStore store;
    ASSERT_EQ(DeviceStore::Load(file, {}, &store), kOk);
    // The fields are name, kind, address, token file, profile, processor and idle minutes. Bench
    // leaves out the last one to get the default, while Kept sets 90.
    EXPECT_EQ(
        store.Put({"Lab", DeviceEntry::Kind::Address, "10.1.2.3:7070", "/keys/lab", "", "ARM"}),
        kOk);
    EXPECT_EQ(store.Put({"Bench", DeviceEntry::Kind::Emulator, "", "", "x86ce5", ""}), kOk);
    EXPECT_EQ(store.Put({"Kept", DeviceEntry::Kind::Emulator, "", "", "arm4", "", 90}), kOk);
    // Each of the next three entries breaks one rule: an empty name, an address without a port,
    // and an address device without a token file. The store must still hold just three devices
    // afterwards.
    EXPECT_EQ(store.Put({"", DeviceEntry::Kind::Emulator, "", "", "x86ce5", ""}), kInvalidArgument);
    EXPECT_EQ(store.Put({"Bad", DeviceEntry::Kind::Address, "10.1.2.3", "/k", "", ""}),
              kInvalidArgument);
    EXPECT_EQ(store.Put({"NoToken", DeviceEntry::Kind::Address, "10.1.2.3:1", "", "", ""}),
              kInvalidArgument);
    ASSERT_EQ(store.Save(), kOk);

    DeviceStore again;
    // A shipped profile is offered on purpose: if Load added it to a saved store, the count below
    // would be 4.
    ASSERT_EQ(DeviceStore::Load(file, {{"quillon", "ARM"}}, &again), kOk);
    ASSERT_EQ(again.devices().size(), 3u); // a saved store is not refilled with defaults
    const DeviceEntry* lab = again.Find("Lab");
    ASSERT_NE(lab, nullptr);
    EXPECT_EQ(lab->address, "10.1.2.3:7070");
    EXPECT_EQ(lab->tokenFile, "/keys/lab");
    EXPECT_EQ(lab->processor, "ARM");
    EXPECT_EQ(again.Find("Bench")->profile, "x86ce5");
    EXPECT_EQ(again.Find("Bench")->idleMinutes, DeviceEntry::kDefaultIdleMinutes);
    EXPECT_EQ(again.Find("Kept")->idleMinutes, 90u);

    // One fault to a text, in order: JSON that is cut off, a devices value that is no array, an
    // entry with neither address nor emulator, an address without a token file, two entries of the
    // same name, a negative idle time, and an idle time given as a string.
    const char* broken[] = {"{",
                            "{\"devices\": 3}",
                            "{\"devices\": [{\"name\": \"a\"}]}",
                            "{\"devices\": [{\"name\": \"a\", \"address\": \"1.2.3.4:5\"}]}",
                            "{\"devices\": [{\"name\": \"a\", \"emulator\": {\"profile\": \"p\"}},"
                            " {\"name\": \"a\", \"emulator\": {\"profile\": \"q\"}}]}",
                            "{\"devices\": [{\"name\": \"a\", \"emulator\": {\"profile\": \"p\","
                            " \"idleMinutes\": -1}}]}",
                            "{\"devices\": [{\"name\": \"a\", \"emulator\": {\"profile\": \"p\","
                            " \"idleMinutes\": \"10\"}}]}"};
    for (const char* text : broken) {
        Write(file, text);
        std::string error;
        EXPECT_EQ(DeviceStore::Load(file, {}, &again, &error), kInvalidData) << text;
        // The message has to name the file, so that a user knows which one to mend.
        EXPECT_NE(error.find("devices.json"), std::string::npos);
    }
}

// A store that names no device, or only some, still offers every built-in
// device, after its own; what it names is all that is saved.
TEST_F(DesktopTest, StoreOffersTheBuiltInDevicesItDoesNotName) {
    const std::filesystem::path file = folder / "config" / "devices.json";
    const std::vector<ShippedProfile> shipped = {{"quillon", "ARM"}, {"x86ce5", "x86"}};
    struct Case {
        const char* stored;
        std::vector<std::string> offered;
    };
    const Case cases[] = {
        {R"({"devices": []})", {"Emulator: quillon", "Emulator: x86ce5"}},
        // A device of its own that runs a shipped profile stands for it.
        {R"({"devices": [{"name": "Desk", "emulator": {"profile": "quillon"}}]})",
         {"Desk", "Emulator: x86ce5"}},
        {R"({"devices": [{"name": "Lab", "address": "10.0.0.2:5500", "tokenFile": "/k"},
                         {"name": "Emulator: x86ce5", "emulator": {"profile": "x86ce5",
                          "idleMinutes": 3}}]})",
         {"Lab", "Emulator: x86ce5", "Emulator: quillon"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        Write(file, c.stored);
        DeviceStore store;
        ASSERT_EQ(DeviceStore::Load(file, shipped, &store), kOk);
        std::vector<std::string> names;
        for (const DeviceEntry& entry : store.Offered())
            names.push_back(entry.name);
        EXPECT_EQ(names, c.offered);
        const std::optional<DeviceEntry> quillon = store.FindOffered(c.offered.back());
        ASSERT_TRUE(quillon);
        EXPECT_EQ(quillon->kind, DeviceEntry::Kind::Emulator);
        const size_t named = store.devices().size();
        ASSERT_EQ(store.Save(), kOk);
        DeviceStore saved;
        ASSERT_EQ(DeviceStore::Load(file, {}, &saved), kOk);
        EXPECT_EQ(saved.devices().size(), named) << "built-in devices are offered, not stored";
    }
    // The device a built-in name stands for keeps what the store says of it.
    DeviceStore store;
    ASSERT_EQ(DeviceStore::Load(file, shipped, &store), kOk);
    EXPECT_EQ(store.FindOffered("Emulator: x86ce5")->idleMinutes, 3u);
    EXPECT_FALSE(store.FindOffered("Emulator: nothing"));
}

// The shipped profiles are listed (a process start of the emulator) only
// when the answer needs the built-in devices, and then once.
TEST_F(DesktopTest, AStoredDeviceIsFoundWithoutListingTheShippedProfiles) {
    const std::filesystem::path file = folder / "config" / "devices.json";
    Write(file, R"({"devices": [{"name": "Lab", "address": "10.0.0.2:5500", "tokenFile": "/k"}]})");
    int listings = 0;
    const auto lister = [&listings] {
        ++listings;
        return std::vector<ShippedProfile>{{"quillon", "ARM"}};
    };
    DeviceStore store;
    ASSERT_EQ(DeviceStore::LoadWithLister(file, lister, &store), kOk);
    EXPECT_EQ(store.FindOffered("Lab")->name, "Lab");
    EXPECT_EQ(store.FirstOffered()->name, "Lab");
    EXPECT_EQ(listings, 0);
    EXPECT_EQ(store.FindOffered("Emulator: quillon")->profile, "quillon");
    EXPECT_EQ(store.Offered().size(), 2u);
    EXPECT_EQ(listings, 1);

    Write(file, R"({"devices": []})"); // nothing stored: the first built-in device
    ASSERT_EQ(DeviceStore::LoadWithLister(file, lister, &store), kOk);
    EXPECT_EQ(store.FirstOffered()->name, "Emulator: quillon");
    EXPECT_EQ(listings, 2);
}

TEST_F(DesktopTest, ProblemSaysWhyAnEntryCannotBeConnected) {
    struct Case {
        DeviceEntry entry;
        const char* problem; // a word of the reason; null when there is none
    };
    const Case cases[] = {
        {{"", DeviceEntry::Kind::Emulator, "", "", "quillon", ""}, "name"},
        {{"Bench", DeviceEntry::Kind::Emulator, "", "", "", ""}, "profile"},
        {{"Lab", DeviceEntry::Kind::Address, "lab:5500", "/k", "", ""}, "address"},
        {{"Lab", DeviceEntry::Kind::Address, "10.0.0.2", "/k", "", ""}, "address"},
        {{"Lab", DeviceEntry::Kind::Address, "10.0.0.2:5500", "", "", ""}, "token"},
        {{"Lab", DeviceEntry::Kind::Address, "10.0.0.2:5500", "/k", "", ""}, nullptr},
        {{"Bench", DeviceEntry::Kind::Emulator, "", "", "quillon", ""}, nullptr},
    };
    for (const Case& c : cases) {
        const std::string problem = DeviceStore::Problem(c.entry);
        DeviceStore store;
        const Status put = store.Put(c.entry);
        if (c.problem == nullptr) {
            EXPECT_EQ(problem, "") << c.entry.name;
            EXPECT_EQ(put, kOk);
        } else {
            EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
            EXPECT_EQ(put, kInvalidArgument);
        }
    }
}

// The terminal's choice without a name, on a store that names no device: the
// first built-in device, connected.
TEST_F(DesktopTest, AnEmptyStoreStillConnectsTheFirstBuiltInDevice) {
    std::filesystem::copy_file(KINGLET_TEST_EMULATOR, setup.programFolder / "kinglet-emulator");
    Write(setup.configFolder / "devices.json", R"({"devices": []})");
    std::string name;
    Ref<IConnection> connection = ChooseAndConnect(&name);
    ASSERT_TRUE(connection);
    EXPECT_EQ(name, "Emulator: quillon");
    DeviceStore store;
    ASSERT_EQ(LoadDeviceStore(setup, &store, nullptr), kOk);
    EXPECT_TRUE(store.devices().empty());
    EXPECT_EQ(store.Offered().size(), 2u);
}

TEST_F(DesktopTest, CatalogueListsPlatformFilesWithAbsolutePaths) {
    // Both platforms have the same processor and a file of the same name, so only the version
    // numbers and the folder can show that the right entry was read.
    Write(setup.programFolder / "platforms" / "catalogue.json", R"json({"platforms": [
    {"name": "Windows CE 5.00 (ARM)", "processor": "ARM",
     "files": [{"architecture": 5, "osMajor": 5, "osMinor": 0, "path": "ARM/5.00/toolhelp.dll"}]},
    {"name": "Windows CE 4.20 (ARM)", "processor": "ARM",
     "files": [{"architecture": 5, "osMajor": 4, "osMinor": 20, "path": "ARM/4.20/toolhelp.dll"}]}]})json");
    Ref<IPlatformManager> manager;
    ASSERT_EQ(CreatePlatformManager(setup, manager.Put()), kOk);
    Ref<IPlatformCollection> platforms;
    ASSERT_EQ(manager->GetPlatforms(platforms.Put()), kOk);
    uint32_t count = 0;
    ASSERT_EQ(platforms->GetCount(&count), kOk);
    ASSERT_EQ(count, 2u);
    Ref<IPlatform> second;
    // Indexes start at 0, so 1 is the CE 4.20 platform.
    ASSERT_EQ(platforms->GetItem(1, second.Put()), kOk);
    ProcessorDescription processor;
    ASSERT_EQ(second->GetProcessorDescription(&processor), kOk);
    EXPECT_TRUE(processor.hasName);
    EXPECT_EQ(processor.name, "ARM");
    Ref<IFileCollection> files;
    ASSERT_EQ(second->GetFiles(files.Put()), kOk);
    Ref<IFileEntry> entry;
    ASSERT_EQ(files->GetItem(0, entry.Put()), kOk);
    uint32_t architecture = 0, major = 0, minor = 0;
    std::string path;
    entry->GetProcessorArchitecture(&architecture);
    entry->GetOsMajor(&major);
    entry->GetOsMinor(&minor);
    entry->GetPath(&path);
    EXPECT_EQ(architecture, 5u);
    EXPECT_EQ(major, 4u);
    EXPECT_EQ(minor, 20u);
    // The catalogue holds "ARM/4.20/toolhelp.dll"; the path handed out is joined to the platforms
    // folder, where the catalogue itself lies.
    EXPECT_EQ(path, (setup.programFolder / "platforms" / "ARM" / "4.20" / "toolhelp.dll").string());
    Ref<IPlatform> none;
    // With two platforms, index 2 is the first one out of range. It must give an error and leave
    // the reference null.
    EXPECT_EQ(platforms->GetItem(2, none.Put()), kInvalidArgument);
    EXPECT_FALSE(none);

    // This entry has a negative architecture and also lacks the version and the path. One bad
    // entry must refuse the whole catalogue, so no manager is made.
    Write(setup.programFolder / "platforms" / "catalogue.json",
          R"({"platforms": [{"name": "x", "files": [{"architecture": -1}]}]})");
    Ref<IPlatformManager> refused;
    EXPECT_LT(CreatePlatformManager(setup, refused.Put()), 0);
    EXPECT_FALSE(refused);
}

TEST_F(DesktopTest, ConnectsAnAddressDeviceWithItsTokenFile) {
    // The device is declared before the service that uses it, so it is destroyed after it.
    testing::FakeDevice device;
    ConnectionService service;
    ConnectionServiceOptions options;
    options.token = "address-device-token";
    options.log = [](std::string_view) {};
    ASSERT_EQ(service.Start(device, options), kOk);
    // The file ends in a newline that the service's token does not have, so connecting also shows
    // that the newline is trimmed off.
    Write(folder / "token", options.token + "\n");
    Write(folder / "wrong", "not-the-token\n");
    DeviceStore store;
    ASSERT_EQ(DeviceStore::Load(setup.configFolder / "devices.json", {}, &store), kOk);
    // service.address() is used only after Start has succeeded. Lab is put first because the
    // choice without a name below takes the first device.
    store.Put({"Lab", DeviceEntry::Kind::Address, service.address(), (folder / "token").string(),
               "", ""});
    store.Put({"Stranger", DeviceEntry::Kind::Address, service.address(),
               (folder / "wrong").string(), "", ""});
    // Nobody has the right token but an address where no service is expected to listen, while
    // Stranger reaches the service with the wrong token. The two refusals thus have different
    // causes.
    store.Put(
        {"Nobody", DeviceEntry::Kind::Address, "127.0.0.1:1", (folder / "token").string(), "", ""});
    ASSERT_EQ(store.Save(), kOk);

    std::string name;
    Ref<IConnection> first = ChooseAndConnect(&name); // no name given: the first device
    ASSERT_TRUE(first);
    EXPECT_EQ(name, "Lab");
    DeviceInformation info;
    EXPECT_EQ(first->GetDeviceInformation(&info), kOk);
    EXPECT_EQ(info.processorArchitecture, 5u);
    for (const char* refused : {"Stranger", "Nobody"}) {
        setup.deviceName = refused;
        EXPECT_FALSE(ChooseAndConnect()) << refused;
    }
    // This name is not in the store at all, so the choice itself must fail instead of falling back
    // to the first device.
    setup.deviceName = "Missing";
    EXPECT_FALSE(ChooseAndConnect());
}

TEST_F(DesktopTest, BuiltInDeviceStartsOnDemandAndStops) {
    // The built-in devices are run from the program folder, so the test's emulator is copied there
    // under the name kinglet-emulator.
    std::filesystem::copy_file(KINGLET_TEST_EMULATOR, setup.programFolder / "kinglet-emulator");
    std::string name;
    setup.deviceName = "Emulator: x86ce5";
    Ref<IConnection> connection = ChooseAndConnect(&name); // a fresh store: the shipped profiles
    ASSERT_TRUE(connection);
    DeviceInformation info;
    ASSERT_EQ(connection->GetDeviceInformation(&info), kOk);
    EXPECT_EQ(info.processorArchitecture, 0u);
    // A second connection reuses the running emulator.
    Ref<IConnection> again = ChooseAndConnect();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->GetDeviceInformation(&info), kOk);

    // Without a name the first device is taken, which in a fresh store is quillon.
    setup.deviceName.clear();
    Ref<IConnection> quillon = ChooseAndConnect(&name);
    ASSERT_TRUE(quillon);
    EXPECT_EQ(name, "Emulator: quillon");
    EXPECT_EQ(quillon->GetDeviceInformation(&info), kOk);
    // info still held 0 from the x86 device, so a 5 here can only have come from the quillon
    // connection.
    EXPECT_EQ(info.processorArchitecture, 5u);

    // The connection object outlives its emulator; a call on it must then return a failure, which
    // is a negative status, and not hang.
    EmulatorPool::Instance().StopAll();
    EXPECT_LT(connection->GetDeviceInformation(&info), 0) << "the emulator must be gone";
}

// The desktop's end of a stream whose device stops answering, before a reply
// and in the middle of one: each receive fails in bounded time with kTimeout,
// delivers nothing of the half reply, and the stream stays broken.
TEST(Stream, ASilentDeviceFailsTheReceiveInBoundedTime) {
    // 0 is silence before any reply; 3 is a reply that breaks off after 3 of the 8 bytes asked
    // for.
    for (size_t sentBefore : {0u, 3u}) {
        SCOPED_TRACE(sentBefore);
        int ends[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
        Ref<IStream> stream = Ref<IStream>::Adopt(new Stream(Socket(ends[0])));
        // The device's end stays open for the whole round. Were it closed, the receive would see
        // the end of the stream and not a timeout.
        Socket device(ends[1]);
        ASSERT_EQ(stream->SetReceiveTimeout(300), kOk);
        const uint8_t half[] = {1, 2, 3};
        ASSERT_EQ(device.SendAll(half, sentBefore), kOk);
        uint8_t reply[8] = {};
        // Starts at 99 so that the 0 expected below proves that Receive wrote it.
        uint32_t received = 99;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(stream->Receive(sizeof reply, reply, &received), kTimeout);
        const auto waited = std::chrono::steady_clock::now() - start;
        // The lower bound leaves 50 ms of slack under the 300 ms timeout, and the upper one is
        // wide enough for a loaded machine while still catching a receive that never gives up.
        EXPECT_GE(waited, std::chrono::milliseconds(250));
        EXPECT_LT(waited, std::chrono::seconds(5));
        EXPECT_EQ(received, 0u);
        // Even after a timeout with no bytes lost the stream must refuse further use, as a late
        // reply could otherwise be taken for the answer to a later request.
        uint32_t count = 8;
        EXPECT_LT(stream->PrepareReceive(&count), 0) << "the stream stays broken";
    }
}

TEST_F(DesktopTest, ConfigureEditsTheStore) {
    // The hook stands in for the dialog: it edits the store it is given and returns true when the
    // entry was accepted. It does not save anything itself.
    setup.configure = [](DeviceStore& store) {
        return Succeeded(
            store.Put({"Added", DeviceEntry::Kind::Emulator, "", "", "quillon", "ARM"}));
    };
    Ref<IPlatformManagerUI> ui;
    ASSERT_EQ(CreatePlatformManagerUI(setup, ui.Put()), kOk);
    ASSERT_EQ(ui->Configure(nullptr), kOk);
    DeviceStore store;
    // Reading the file into a second store shows that Configure saved the change and did not just
    // keep it in memory.
    ASSERT_EQ(DeviceStore::Load(setup.configFolder / "devices.json", {}, &store), kOk);
    ASSERT_NE(store.Find("Added"), nullptr);
    EXPECT_EQ(store.Find("Added")->processor, "ARM");
}

} // namespace
} // namespace kinglet::platman

#ifdef KINGLET_EMULATOR
namespace kinglet::platman {
namespace {

TEST(ShippedProfiles, TheEmulatorsProfilesWithTheirProcessorsQuillonFirst) {
    // This runs the real emulator's list, so the checks below are on order and on processors, with
    // a lower bound on the count that leaves room for more profiles.
    std::vector<ShippedProfile> profiles = ListShippedProfiles(KINGLET_EMULATOR);
    ASSERT_GE(profiles.size(), 3u);
    EXPECT_EQ(profiles[0].name, "quillon-arm-5");
    EXPECT_EQ(profiles[0].processor, "ARM");
    for (const ShippedProfile& profile : profiles) {
        EXPECT_FALSE(profile.processor.empty()) << profile.name;
        // The processor must agree with the name: "quillon-arm-5" has no "x86" in it, so ARM is
        // expected.
        EXPECT_EQ(profile.processor, profile.name.find("x86") != std::string::npos ? "x86" : "ARM");
    }
}

} // namespace
} // namespace kinglet::platman
#endif
