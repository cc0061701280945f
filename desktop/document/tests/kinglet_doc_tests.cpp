#include "actions/action_fakes.h"
#include "fake_list_control.h"
#include "fake_platman.h"
#include "kinglet/document/kinglet_doc.h"
#include "kinglet/link/link_access.h"
#include "kinglet/link/requests.h"
#include "kinglet/profile/profile_file.h"
#include "kinglet/protocol/handle_record.h"
#include "kinglet/protocol/heap_record.h"
#include "kinglet/protocol/memory_records.h"
#include "kinglet/protocol/process_record.h"
#include "kinglet/protocol/thread_record.h"

#include <cstring>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <set>

namespace kinglet::shell {
namespace {

using link::testing::FakeFactory;
using link::testing::FakeWorld;
using link::testing::RecordingMessages;

// The defaulted equality lets a test compare whole lists of updates, so an extra or missing update
// fails too.
struct Update {
    UpdateSender sender;
    uint32_t hint;
    friend bool operator==(const Update&, const Update&) = default;
};

// Draws nothing and records each call. The title starts as the plain application name, so a failed
// connect can be shown to leave it alone.
class RecordingViews : public DocumentViews {
public:
    void UpdateAllViews(UpdateSender sender, uint32_t hint) override {
        updates.push_back({sender, hint});
    }
    void SetTitle(const std::string& text) override { title = text; }
    void ConnectionChanged(bool connected) override { connections.push_back(connected); }
    void AttachDetailKind(lists::CListKind& kind) override { attached.push_back(&kind); }
    platman::OwnerWindow MainWindow() override { return nullptr; }

    std::vector<Update> updates;
    std::string title = "Windows CE Kinglet Monitor";
    std::vector<bool> connections;
    std::vector<lists::CListKind*> attached;
};

// Plays the user: an empty path or run request stands for Cancel. A test must set editPaths or
// whileOpen before a command that reaches them, because calling an empty std::function throws.
class ScriptedDialogs : public DocumentDialogs {
public:
    std::optional<std::filesystem::path> ChooseFileToOpen(const FileDialogSpec& spec) override {
        titles.push_back(spec.title);
        return openPath;
    }
    std::optional<std::filesystem::path> ChooseFileToSave(const FileDialogSpec& spec) override {
        titles.push_back(spec.title);
        return savePath;
    }
    std::optional<RunRequest> RunProgram() override { return run; }
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    bool EditSymbolPaths(symbols::SymbolPathsModel& model) override { return editPaths(model); }
    void CrackAddress(const symbols::CrackSettings&, const symbols::DeviceModuleQuery&) override {
        whileOpen();
    }
    void FindModule(const symbols::DeviceModuleNameQuery&) override { whileOpen(); }
    bool OpenCallStack(symbols::SymbolEngine&, const symbols::SourcePathMappings&,
                       const symbols::CallStackDevice&,
                       const symbols::CallStackThread& thread) override {
        // Keeps the thread as the document passed it, after the process name has been chosen.
        callStacks.push_back(thread);
        return true;
    }

    void SelectColumns(const std::vector<lists::CDeviceListKind*>& kinds) override {
        for (const lists::CDeviceListKind* kind : kinds) {
            columnPages.push_back(kind->Name());
        }
    }
    lists::actions::IActionPrompts& ActionPrompts() override { return prompts; }

    std::function<bool(symbols::SymbolPathsModel&)> editPaths;
    std::function<void()> whileOpen;
    std::vector<symbols::CallStackThread> callStacks;
    lists::actions::testing::RecordingPrompts prompts;
    std::vector<std::u16string> columnPages;
    std::optional<std::filesystem::path> openPath, savePath;
    std::optional<RunRequest> run;
    std::vector<std::string> titles, messages;
};

// Reads four bytes in the host's byte order. The offset must leave four bytes to read, so tests
// assert the size first.
uint32_t WordAt(const std::vector<std::byte>& bytes, size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

class Document : public ::testing::Test {
protected:
    Document() {
        // The process id and the test name keep tests that run at the same time out of each
        // other's profile.
        folder = std::filesystem::temp_directory_path() /
                 ("kinglet-doc-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
        profile = std::make_unique<PrivateProfileFile>(folder / "kingletpc.ini");
    }
    ~Document() override {
        // The accessor leads to doc, which is destroyed after this body, so it is taken away
        // first.
        link::SetLinkAccessor(nullptr);
        std::filesystem::remove_all(folder);
    }

    // Settings are loaded before the document is built, because its constructor reads them. The
    // fakes are in place before any connect. A second call in one test replaces the document and
    // reloads the settings, so values set by the test are lost unless they were saved.
    CKingletDoc& Open() {
        LoadSettings(*profile, settings);
        doc = std::make_unique<CKingletDoc>(settings, *profile, views, dialogs, folder);
        doc->Link().SetPlatformManagerFactory(&factory);
        doc->Link().SetMessagePort(&messages);
        link::SetLinkAccessor([this] { return &doc->Link(); });
        EXPECT_TRUE(doc->OnNewDocument());
        settings.launchClient = 0; // connect to the scripted stream without deployment
        return *doc;
    }
    // A file that does not exist reads as an empty string, which is how a test sees that nothing
    // was written.
    std::string ProfileText() {
        std::ifstream in(folder / "kingletpc.ini");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::filesystem::path folder;
    std::unique_ptr<PrivateProfileFile> profile;
    AppSettings settings;
    RecordingViews views;
    ScriptedDialogs dialogs;
    FakeWorld world;
    FakeFactory factory{world};
    RecordingMessages messages;
    // Declared last, so it is destroyed before the settings, views and dialogs it refers to.
    std::unique_ptr<CKingletDoc> doc;
};

// Starts without a profile, so the expected values are the defaults. The processor is written
// although no device was connected: it passes from the settings to the link at start and back at
// the save.
TEST_F(Document, FirstStartShowsThreadsAndWritesACompleteProfileAtClose) {
    CKingletDoc& d = Open();
    EXPECT_EQ(&d.DetailKind(), d.KindFor(kKindThreads));
    EXPECT_FALSE(d.NoTimedRefresh());
    d.OnCloseDocument();
    const std::string text = ProfileText();
    // The keys are compared exactly as the profile spells them, "CPU Architecutre" included.
    for (const char* key : {"Default View=32771", "Update Speed=2000", "Auto Refresh=1",
                            "Show Toolbar Text=0", "Auto Save=1", "CPU Architecutre=5",
                            "[Process view]", "[Thread view]", "Column Index="}) {
        EXPECT_NE(text.find(key), std::string::npos) << key;
    }
}

// The first half closes with auto save off and expects no text at all. The second saves 5000, then
// changes the speed to 1000; finding 5000 in the file proves that closing did not save again.
TEST_F(Document, AutoSaveOffWritesNothingAtCloseButSaveSettingsStillWrites) {
    CKingletDoc& d = Open();
    settings.autoSave = 0;
    settings.updateSpeedMs = 500;
    d.OnCloseDocument();
    EXPECT_EQ(ProfileText(), "");

    CKingletDoc& again = Open();
    // Needed again, since the second Open reloaded the settings and nothing had been saved.
    settings.autoSave = 0;
    settings.updateSpeedMs = 5000;
    again.SaveAllSettings();
    settings.updateSpeedMs = 1000; // changed after the save, not written at close
    again.OnCloseDocument();
    const std::string text = ProfileText();
    EXPECT_NE(text.find("Auto Save=0"), std::string::npos) << text;
    EXPECT_NE(text.find("Update Speed=5000"), std::string::npos) << text;
}

// The main window's place goes with every save of the settings, in its own
// section; a place never taken writes nothing.
TEST_F(Document, SavingTheSettingsWritesTheWindowsPlaceInItsOwnSection) {
    CKingletDoc& d = Open();
    d.SaveAllSettings();
    EXPECT_EQ(ProfileText().find("[Main Window]"), std::string::npos) << ProfileText();
    settings.mainWindow = {true, 40, 30, 900, 560, 200};
    d.SaveAllSettings();
    const std::string text = ProfileText();
    EXPECT_NE(text.find("[Main Window]\nLeft=40\nTop=30\nWidth=900\nHeight=560\nSplitter=200\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("[Common]"), std::string::npos) << text;
}

TEST_F(Document, UnknownDefaultViewIsRepairedAndHeapsStopTimedRefresh) {
    // Written before Open, which loads the settings; 1 is the key of no kind.
    profile->WriteInteger("Common", "Default View", 1);
    CKingletDoc& d = Open();
    EXPECT_EQ(settings.defaultView, 32771);
    d.OnSelectKind(kKindThreads); // the kind shown already: nothing happens
    EXPECT_TRUE(views.attached.empty());
    EXPECT_TRUE(views.updates.empty());
    d.OnSelectKind(kKindHeaps);
    ASSERT_EQ(views.attached.size(), 1u);
    EXPECT_EQ(views.attached[0], d.KindFor(kKindHeaps));
    // The hints are written as numbers: 12 is kHintSelectionChanged, and in other tests 5 is
    // kHintBothPanes and 15 is kHintLinkClosed. Renumbering them breaks these tests.
    EXPECT_EQ(views.updates.back(), (Update{UpdateSender::ProcessView, 12}));
    EXPECT_TRUE(d.NoTimedRefresh());
    EXPECT_EQ(settings.defaultView, 32775);
}

TEST_F(Document, ConnectSetsTitleRefreshesAndTellsTheFrame) {
    CKingletDoc& d = Open();
    // Set by hand so that the clearing by a successful connect can be seen.
    d.SetSuspendRefresh(true);
    d.OnConnect();
    ASSERT_TRUE(d.Link().IsConnected());
    EXPECT_EQ(views.title, "Windows CE Kinglet Monitor - Connected to Quillon");
    EXPECT_EQ(views.updates, (std::vector<Update>{{UpdateSender::Document, 5}}));
    EXPECT_EQ(views.connections, (std::vector<bool>{true}));
    EXPECT_FALSE(d.SuspendRefresh()); // cleared on a successful connection
    d.OnRefreshTick();
    // One update came from the connect and one from this tick.
    EXPECT_EQ(views.updates.size(), 2u);
    d.OnSelectKind(kKindMemory);
    d.OnRefreshTick();                   // memory shown: no timed refresh
    EXPECT_EQ(views.updates.size(), 3u); // only the kind change's update
    // A refresh asked for by the user works even with the memory list shown.
    d.OnRefreshNow();
    EXPECT_EQ(views.updates.back(), (Update{UpdateSender::Document, 5}));
}

TEST_F(Document, FailedConnectLeavesTheWindowAsItWas) {
    // Makes the connect fail, so OnConnect returns before it touches the title, the views or the
    // suspend flag.
    world.cancelChoice = true;
    CKingletDoc& d = Open();
    d.OnConnect();
    EXPECT_FALSE(d.Link().IsConnected());
    EXPECT_EQ(views.title, "Windows CE Kinglet Monitor");
    EXPECT_TRUE(views.updates.empty());
    EXPECT_TRUE(views.connections.empty());
    d.OnRefreshNow(); // connects first; it fails again, so nothing is refreshed
    EXPECT_TRUE(views.updates.empty());
}

TEST_F(Document, BrokenLinkIsNoticedAtTheNextTick) {
    CKingletDoc& d = Open();
    d.OnConnect();
    // Closing the stream alone changes nothing the document can see; a request has to fail on it
    // first, and then a tick has to look at the link.
    world.lastStream->closed = true;
    EXPECT_FALSE(link::DevFlushRegistry()); // the failed request closes the link
    d.OnRefreshTick();
    EXPECT_EQ(views.title, "Windows CE Kinglet Monitor");
    EXPECT_EQ(views.updates.back(), (Update{UpdateSender::Document, 15}));
    EXPECT_EQ(views.connections, (std::vector<bool>{true, false}));
}

TEST_F(Document, AStalledDeviceIsLostAfterTheProfilesReplyTimeout) {
    {
        std::ofstream out(folder / "kingletpc.ini");
        out << "[Common]\nReply Timeout=3\n";
    }
    CKingletDoc& d = Open();
    d.OnConnect();
    ASSERT_TRUE(d.Link().IsConnected());
    EXPECT_EQ(world.lastStream->receiveTimeout, 3000u);

    world.lastStream->stalls = true;
    EXPECT_FALSE(link::DevCaptureScreen()); // the wait for the reply runs out
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, link::kDeviceSilentText);
    d.OnRefreshTick();
    EXPECT_EQ(views.title, "Windows CE Kinglet Monitor");
    EXPECT_EQ(views.connections, (std::vector<bool>{true, false}));
}

// The end of session is looked for at the tail of the sent bytes, as the last 12-byte request,
// once for the Connect command used to disconnect and once for closing the document.
TEST_F(Document, DisconnectAndCloseSendTheEndOfSession) {
    CKingletDoc& d = Open();
    d.OnConnect();
    // Kept in a local because the next connect puts another stream in world.lastStream.
    auto stream = world.lastStream;
    d.OnConnect(); // connected: this disconnects
    ASSERT_GE(stream->sent.size(), 12u);
    EXPECT_EQ(WordAt(stream->sent, stream->sent.size() - 12), 0x000A0001u);
    EXPECT_EQ(views.updates.back(), (Update{UpdateSender::Document, 15}));
    d.OnConnect();
    auto second = world.lastStream;
    d.OnCloseDocument();
    ASSERT_GE(second->sent.size(), 12u);
    EXPECT_EQ(WordAt(second->sent, second->sent.size() - 12), 0x000A0001u);
}

TEST_F(Document, PowerCommandSuspendsRefreshAndClosesWithoutEndOfSession) {
    CKingletDoc& d = Open();
    d.OnConnect();
    auto stream = world.lastStream;
    d.OnPower(0x00800000);
    // Exactly 12 bytes means that the power request is all that was sent; an end of session would
    // have added more.
    ASSERT_EQ(stream->sent.size(), 12u);
    EXPECT_EQ(WordAt(stream->sent, 0), 0x00010013u);
    // The reboot state 0x800000 combined with the 0x1000 that OnPower passes gives 0x801000.
    EXPECT_EQ(WordAt(stream->sent, 4), 0x00801000u);
    EXPECT_TRUE(d.SuspendRefresh());
    EXPECT_FALSE(d.Link().IsConnected());
    EXPECT_EQ(views.title, "Windows CE Kinglet Monitor - Connected to Quillon"); // until the tick
    // The link is closed, so this connects first. Without the lifted suspension the device would
    // stay unrefreshed after its restart.
    d.OnRefreshNow(); // reconnects; the new connection lifts the suspension
    EXPECT_TRUE(d.Link().IsConnected());
    EXPECT_FALSE(d.SuspendRefresh());
}

TEST_F(Document, AnotherProcessorRebuildsTheColumnsOfBothPanes) {
    // The settings start at 5 and the device reports 0, so OnConnect sees a change and detaches
    // both lists. The close then stores the new value.
    world.information.processorArchitecture = 0;
    CKingletDoc& d = Open();
    d.OnConnect();
    EXPECT_EQ(d.DetailKind().PrimaryColumns().size(), 48u); // x86 thread columns
    d.OnCloseDocument();
    EXPECT_NE(ProfileText().find("CPU Architecutre=0"), std::string::npos);
}

TEST_F(Document, UpgradeRefusesAFileOfTheWrongSize) {
    CKingletDoc& d = Open();
    d.OnConnect();
    auto stream = world.lastStream;
    const auto image = folder / "kernel.nb0";
    // One byte more than the expected 262144, the smallest excess the exact comparison has to
    // catch.
    std::ofstream(image, std::ios::binary) << std::string(0x40000 + 1, 'x');
    dialogs.openPath = image;
    d.OnUpgradeImage(0, 0x40000, "Select bootloader image file to burn");
    EXPECT_EQ(dialogs.messages,
              (std::vector<std::string>{"The file size is not matched as expected!"}));
    // The size test comes before the request, so the device has received nothing.
    EXPECT_TRUE(stream->sent.empty());
    EXPECT_EQ(dialogs.titles.back(), "Select bootloader image file to burn");
    // A missing file fails when it is opened, before its size is asked for, hence the other
    // message.
    dialogs.openPath = folder / "missing.nb0";
    d.OnUpgradeImage(0, 0x40000, "Select bootloader image file to burn");
    EXPECT_EQ(dialogs.messages.back(), "Open flash image file failed");
}

TEST_F(Document, SelectColumnsHasAPageOfEveryKindInKeyOrderAndEveryKindHasItsActions) {
    CKingletDoc& d = Open();
    // The pages come from the ordered map: the process list under key 0, then keys 32771 to 32776.
    d.OnSelectColumns();
    EXPECT_EQ(dialogs.columnPages,
              (std::vector<std::u16string>{u"Process", u"Thread", u"Dll", u"Handle", u"Window",
                                           u"Heap", u"Memory"}));
    for (uint32_t key :
         {0u, kKindThreads, kKindModules, kKindHandles, kKindWindows, kKindHeaps, kKindMemory}) {
        const lists::CListKind* kind = d.KindFor(key);
        ASSERT_NE(kind, nullptr);
        ASSERT_NE(d.ActionsFor(*kind), nullptr) << key;
        // Checks that the lookup returns the actions of this very kind, since a mix-up in
        // CreateActions would still give a non-null result.
        EXPECT_EQ(&d.ActionsFor(*kind)->Kind(), kind);
    }
    // No tool window is registered yet: the heap map stays closed.
    EXPECT_FALSE(d.InspectionWindows().Available(lists::actions::InspectionWindow::HeapMap));
}

// A flash image the device refuses (a chunk size of 0) or breaks off part way
// is reported, and no file is asked for.
TEST_F(Document, AFailedImageReadIsReported) {
    for (bool brokenOff : {false, true}) {
        SCOPED_TRACE(brokenOff ? "broken off" : "refused");
        dialogs.messages.clear();
        dialogs.titles.clear();
        CKingletDoc& d = Open();
        d.OnConnect();
        auto stream = world.lastStream;
        // When broken off, the answer announces 65536 bytes but only 100 follow; when refused, the
        // size is 0 and nothing follows.
        const uint32_t chunk = brokenOff ? 65536 : 0;
        stream->replies.resize(4 + (brokenOff ? 100 : 0));
        std::memcpy(stream->replies.data(), &chunk, 4);
        d.OnGetFlashImage();
        EXPECT_EQ(dialogs.messages, std::vector<std::string>{kImageReadFailedText});
        // The file dialogs record their titles, so an empty list proves that none was opened.
        EXPECT_TRUE(dialogs.titles.empty());
        d.OnCloseDocument();
    }
}

TEST_F(Document, RunProgramSendsThePathAloneWithAnEmptyCommandLine) {
    CKingletDoc& d = Open();
    d.OnConnect();
    auto stream = world.lastStream;
    stream->replies.resize(4); // the device answers 0: started
    // The empty command line takes the branch that passes no arguments.
    dialogs.run = RunRequest{u"\\windows\\calc.exe", u""};
    d.OnRunProgram();
    // The size is a lower bound because the path follows the three words of the request.
    ASSERT_GE(stream->sent.size(), 12u);
    EXPECT_EQ(WordAt(stream->sent, 0), 0x00020002u);
    // The update comes only after the device's answer of success, so this also proves that the
    // zero reply was accepted.
    EXPECT_EQ(views.updates.back(), (Update{UpdateSender::Document, 5}));
}

} // namespace
} // namespace kinglet::shell

namespace kinglet::shell {
namespace {

// The cases cover both known processors and an unknown one, which shows as empty text. Minor
// versions 20 and 2 must give "4.20" and "4.02"; without the padding the second would read "4.2".
TEST(DeviceFactsOf, ProcessorVersionAndBoardPlatform) {
    struct Case {
        uint16_t architecture;
        uint32_t major, minor;
        std::u16string_view platform;
        std::string shownArchitecture, shownVersion;
        bool board;
    } cases[] = {
        {5, 5, 0, protocol::kQuillonPlatformName, "ARM", "5.00", true},
        {0, 4, 20, u"Emulator", "X86", "4.20", false},
        {1, 4, 2, u"Norvane Quillon", "", "4.02", false},
    };
    for (const auto& c : cases) {
        protocol::DeviceInfoRecord record;
        auto ref = record.ref();
        ref.SetProcessorArchitecture(c.architecture);
        ref.SetMajorVersion(c.major);
        ref.SetMinorVersion(c.minor);
        ref.SetPlatformName(c.platform);
        const DeviceFacts facts = FactsOf(record.view());
        EXPECT_EQ(facts.architecture, c.shownArchitecture);
        EXPECT_EQ(facts.osVersion, c.shownVersion);
        EXPECT_EQ(facts.boardPlatform, c.board);
    }
}

// The device tools' dialogs, recorded with whether refreshes were held back
// while each was open.
class RecordingToolDialogs : public ToolDialogs {
public:
    void ShowSystemInformation(const tools::NameValueRows& rows) override {
        Opened("System Information", rows.size());
    }
    void ShowBoardVariables(const tools::NameValueRows& rows) override {
        Opened("Quillon Variables", rows.size());
    }
    std::optional<tools::BoardVariableEdit>
    EditBoardVariables(const tools::BoardVariableEdit&) override {
        Opened("Dialog", 0);
        // Plays Cancel, so a test using this class writes no variables.
        return std::nullopt;
    }
    void SimulateInput(tools::InputSimulator&) override { Opened("KbdMouse Simulator", 0); }
    void ShowPhysicalPages(const tools::NameValueRows& rows) override {
        Opened("Physical Pages", rows.size());
    }
    void EditMemory(tools::MemoryRegionCopy region) override {
        // The row count holds the number of bytes in the copied region here.
        Opened("Edit Memory", region.bytes.size());
    }

    struct Opening {
        std::string title;
        size_t rows;
        bool refreshHeldBack;
        friend bool operator==(const Opening&, const Opening&) = default;
    };
    // Must be set before a dialog opens, since Opened calls it without a test.
    std::function<bool()> refreshHeldBack;
    std::vector<Opening> opened;

private:
    void Opened(const std::string& title, size_t rows) {
        // The flag is asked for at the moment of opening; afterwards the guard has already cleared
        // it.
        opened.push_back({title, rows, refreshHeldBack()});
    }
};

TEST_F(Document, ToolsOpenWhileConnectedAndOnlyTheSimulatorHoldsBackRefreshes) {
    CKingletDoc& d = Open();
    RecordingToolDialogs tools;
    tools.refreshHeldBack = [&d] { return d.SuspendRefresh(); };
    d.SetToolDialogs(&tools);
    // Both commands run before the connect and must be stopped by the link test, although the
    // dialogs are set.
    d.OnSystemInformation();
    d.OnSimulateInput();
    EXPECT_TRUE(tools.opened.empty()); // not connected
    d.OnConnect();
    auto stream = world.lastStream;
    // The added bytes are zero, so both answers are well formed but hold no text and no entries.
    stream->replies.resize(888 + 8); // the device record, then an empty network reply
    d.OnSystemInformation();
    d.OnSimulateInput();
    EXPECT_FALSE(d.SuspendRefresh());
    using Opening = RecordingToolDialogs::Opening;
    ASSERT_EQ(tools.opened.size(), 2u);
    EXPECT_EQ(tools.opened[0].title, "System Information");
    EXPECT_EQ(tools.opened[0].rows, 20u); // the record's rows; no page file, no network
    EXPECT_FALSE(tools.opened[0].refreshHeldBack);
    // The last value shows the flag was set while the simulator was open; the check before it
    // shows it was cleared on return.
    EXPECT_EQ(tools.opened[1], (Opening{"KbdMouse Simulator", 0, true}));
    // A request that ran out of reply bytes would have failed and closed the link.
    EXPECT_TRUE(d.Link().IsConnected());
}

TEST_F(Document, InspectionWindowsOpenOnlyForCommittedMemory) {
    CKingletDoc& d = Open();
    RecordingToolDialogs tools;
    tools.refreshHeldBack = [&d] { return d.SuspendRefresh(); };
    d.SetToolDialogs(&tools);
    d.OnConnect();
    auto stream = world.lastStream;
    // Both tools refuse both types; the empty stream shows that they do so before asking the
    // device, not just before opening a window.
    for (const uint32_t type : {protocol::kMemFree, protocol::kMemReserved}) {
        d.OpenPhysicalPages(0x10001, 0x3000, type);
        d.OpenMemoryEditor(0x42, 0x10001, 0x3000, type);
    }
    EXPECT_TRUE(tools.opened.empty());
    EXPECT_TRUE(stream->sent.empty());
    // Four zero bytes answer with a count of 0, so the request succeeds with an empty list.
    stream->replies.resize(4); // no pages
    d.OpenPhysicalPages(0x10001, 0x3000, protocol::kMemPrivate);
    ASSERT_GE(stream->sent.size(), 16u);
    EXPECT_EQ(WordAt(stream->sent, 0), 0x00080003u);
    EXPECT_EQ(WordAt(stream->sent, 4), 0x10000u); // the base's lowest bit cleared
    EXPECT_EQ(WordAt(stream->sent, 12), 0x3000u);
    ASSERT_EQ(tools.opened.size(), 1u);
    EXPECT_EQ(tools.opened[0].title, "Physical Pages");
    EXPECT_EQ(tools.opened[0].rows, 0u); // the dialog opens with an empty list
}

} // namespace
} // namespace kinglet::shell

namespace kinglet::shell {
namespace {

TEST_F(Document, TimerTicksRefreshNothingWhileCrackAddressOrFindModuleIsOpen) {
    CKingletDoc& d = Open();
    d.OnConnect();
    ASSERT_TRUE(d.Link().IsConnected());
    // Pointers to members run the same checks on both commands, which differ only in the dialog
    // they open.
    for (void (CKingletDoc::*command)() :
         {&CKingletDoc::OnCrackAddress, &CKingletDoc::OnFindModule}) {
        // Counted anew in each round, because the previous round's last tick added an update.
        const std::size_t before = views.updates.size();
        bool ran = false;
        // Runs inside the modal call, so the locals it captures by reference are still alive.
        dialogs.whileOpen = [&] {
            ran = true;
            EXPECT_TRUE(d.SuspendRefresh());
            // The link is up, so the tick passes the connection test and it is the suspend flag
            // that stops it.
            d.OnRefreshTick();
            d.OnRefreshTick();
            EXPECT_EQ(views.updates.size(), before) << "no refresh while the dialog is open";
        };
        (d.*command)();
        EXPECT_TRUE(ran);
        EXPECT_FALSE(d.SuspendRefresh());
        d.OnRefreshTick();
        EXPECT_EQ(views.updates.size(), before + 1) << "refreshing again after it closed";
    }
}

TEST_F(Document, FilePathCopiesThePathsAndMappingsBackOnOkOnly) {
    CKingletDoc& d = Open();
    settings.symbolPath = "/sym";
    settings.sourcePath = "/src";
    settings.pathMappings = {{"C:\\build", "/home/build"}};
    // A full copy, so the settings can be compared after the cancelled edit.
    const AppSettings before = settings;
    // Changes both paths and the rows before returning false, so anything copied back too early
    // would show.
    dialogs.editPaths = [](symbols::SymbolPathsModel& model) {
        EXPECT_EQ(model.symbolPath, "/sym");
        EXPECT_EQ(model.rows.size(), 1u);
        model.symbolPath = "/other";
        model.sourcePath = "";
        model.rows.push_back({"D:\\new", "/new"});
        return false;
    };
    d.OnFilePath();
    EXPECT_EQ(settings.symbolPath, before.symbolPath);
    EXPECT_EQ(settings.sourcePath, before.sourcePath);
    EXPECT_EQ(settings.pathMappings, before.pathMappings) << "Cancel changes nothing";

    // Starts from the settings the cancelled edit left, so one stored mapping plus the new row
    // makes two.
    dialogs.editPaths = [](symbols::SymbolPathsModel& model) {
        model.symbolPath = "/other";
        model.rows.push_back({"D:\\new", "/new"});
        return true;
    };
    d.OnFilePath();
    EXPECT_EQ(settings.symbolPath, "/other");
    EXPECT_EQ(settings.pathMappings.size(), 2u);
    EXPECT_EQ(settings.pathMappings.at("D:\\new"), "/new");
}

TEST_F(Document, ACallStackWindowIsTitledWithTheListedProcessName) {
    CKingletDoc& d = Open();
    // No device is connected and the process list is empty, so the lookup finds no record and the
    // name passed in is used.
    EXPECT_TRUE(d.OpenCallStack(0x84007352, 0x84001AD2, u"explorer.exe"));
    ASSERT_EQ(dialogs.callStacks.size(), 1u);
    EXPECT_EQ(dialogs.callStacks[0].thread, 0x84007352u);
    EXPECT_EQ(dialogs.callStacks[0].ownerProcess, 0x84001AD2u);
    EXPECT_EQ(dialogs.callStacks[0].processName, u"explorer.exe") << "not listed: the record's";

    // The thread list's "View Call Stack" reaches the same window through
    // the inspection window table.
    lists::actions::CInspectionWindowTable& windows = d.InspectionWindows();
    ASSERT_TRUE(windows.Available(lists::actions::InspectionWindow::CallStack));
    // A whole record meets the size test in the document's callback; a shorter span would open no
    // window.
    protocol::ThreadCommonRecord thread;
    thread.ref().SetThreadId(0x84007353);
    thread.ref().SetOwnerProcessId(0x84001AD3);
    thread.ref().SetStartModule(u"device.exe");
    const std::span<const std::byte> bytes = thread.bytes();
    windows.OpenCallStack({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
    ASSERT_EQ(dialogs.callStacks.size(), 2u);
    EXPECT_EQ(dialogs.callStacks[1].thread, 0x84007353u);
    EXPECT_EQ(dialogs.callStacks[1].ownerProcess, 0x84001AD3u);
    // The owner is not listed, so the window takes the start module, which the callback passes as
    // the name.
    EXPECT_EQ(dialogs.callStacks[1].processName, u"device.exe");
}

} // namespace
} // namespace kinglet::shell

namespace kinglet::shell {
namespace {

const std::filesystem::path kSnapshotFixtures = KINGLET_SNAPSHOT_FIXTURES;

// A snapshot opened without a device fills the lists as a device would, says
// so in the title, and offers nothing that would reach a device.
TEST_F(Document, AnOpenedSnapshotFillsTheListsReadOnly) {
    CKingletDoc& d = Open();
    lists::testing::FakeListControl processes;
    d.ProcessKind().Attach(&processes);
    dialogs.openPath = kSnapshotFixtures / "leak-after.json";
    d.OnOpenSnapshot();

    ASSERT_TRUE(d.SnapshotOpen());
    EXPECT_EQ(dialogs.titles.back(), "Open Snapshot");
    EXPECT_EQ(
        views.title,
        "Windows CE Kinglet Monitor - Snapshot of Quillon at 2027-01-05T01:10:00Z (read-only)");
    EXPECT_EQ(views.updates.back(), (Update{UpdateSender::Document, kHintLinkClosed}));
    d.ProcessKind().Refresh();
    EXPECT_EQ(processes.RowCount(), 4);
    EXPECT_FALSE(d.Link().IsConnected());
    EXPECT_EQ(d.ActionsFor(d.ProcessKind()), nullptr);
    processes.SetRowSelected(0, true);
    d.ViewCallStack(1, d.SelectedProcessId(), u"explorer.exe");
    EXPECT_TRUE(dialogs.callStacks.empty());

    d.OnCloseSnapshot();
    EXPECT_FALSE(d.SnapshotOpen());
    EXPECT_EQ(views.title, "Windows CE Kinglet Monitor");
    d.ProcessKind().Refresh();
    EXPECT_EQ(processes.RowCount(), 0);
}

// The filter keeps the processes with a cell containing the text. Filtering
// the selected process out leaves no selection, and the lower list follows:
// it empties, unless one process is left, which it then shows.
TEST_F(Document, TheLowerListFollowsTheSelectionThroughTheFilter) {
    CKingletDoc& d = Open();
    lists::testing::FakeListControl processes, threads;
    d.ProcessKind().Attach(&processes);
    d.DetailKind().Attach(&threads);
    ASSERT_TRUE(d.OpenSnapshot(kSnapshotFixtures / "leak-after.json"));
    const auto rowOf = [&](std::u16string_view name) {
        for (int row = 0; row < processes.RowCount(); ++row) {
            if (d.ProcessKind().GetCellText(row, 0) == name) {
                return row;
            }
        }
        return -1;
    };
    const auto names = [&] {
        std::set<std::u16string> shown;
        for (int row = 0; row < processes.RowCount(); ++row) {
            shown.emplace(d.ProcessKind().GetCellText(row, 0));
        }
        return shown;
    };
    const auto refreshBoth = [&] {
        d.ProcessKind().Refresh();
        d.DetailKind().Refresh();
    };
    refreshBoth();
    ASSERT_EQ(processes.RowCount(), 4);
    processes.SetRowSelected(rowOf(u"explorer.exe"), true);
    d.DetailKind().Refresh();
    EXPECT_EQ(threads.RowCount(), 4) << "explorer.exe's threads";

    struct Step {
        std::u16string filter;
        std::set<std::u16string> listed;
        bool selected;
        int threadRows; // of the process the lower list follows
    };
    const Step steps[] = {
        {u"EXPLORER", {u"explorer.exe"}, true, 4},           // kept, and still selected
        {u"0x04001", {u"gwes.exe", u"pword.exe"}, false, 0}, // filtered out: no selection
        {u"calc", {u"calc.exe"}, false, 3},                  // the one process left
        {u"", {u"gwes.exe", u"explorer.exe", u"calc.exe", u"pword.exe"}, false, 0},
    };
    for (const Step& step : steps) {
        d.OnProcessFilter(step.filter);
        EXPECT_EQ(views.updates.back(), (Update{UpdateSender::ProcessView, kHintSelectionChanged}));
        refreshBoth(); // a refresh keeps the filter
        EXPECT_EQ(names(), step.listed) << protocol::Utf16ToUtf8(step.filter);
        EXPECT_EQ(processes.SelectedRow() >= 0, step.selected)
            << protocol::Utf16ToUtf8(step.filter);
        EXPECT_EQ(threads.RowCount(), step.threadRows) << protocol::Utf16ToUtf8(step.filter);
    }
}

// At each refresh the history takes the CPU % of every listed process and
// the selected process's heap, handle and memory figures from its lists;
// disconnecting clears it.
TEST_F(Document, TheHistoryTakesEveryProcessesCpuAndTheSelectedOnesLists) {
    CKingletDoc& d = Open();
    d.OnConnect();
    ASSERT_TRUE(d.Link().IsConnected());
    auto stream = world.lastStream;
    const auto reply = [&](std::span<const std::byte> bytes) {
        stream->replies.insert(stream->replies.end(), bytes.begin(), bytes.end());
    };
    for (const auto& [pid, cpu] : {std::pair{0x2002u, 7u}, {0x4004u, 55u}}) {
        protocol::ProcessRecord process;
        process.ref().SetEntrySize(protocol::kProcessEntrySize);
        process.ref().SetProcessId(pid);
        process.ref().SetCpuPercent(cpu);
        reply(process.bytes());
    }
    reply(protocol::ProcessRecord().bytes());
    lists::testing::FakeListControl processes;
    d.ProcessKind().Attach(&processes);
    ASSERT_EQ(processes.RowCount(), 2);
    processes.SetRowSelected(d.ProcessKind().GetCellText(0, 1) == u"0x00004004" ? 0 : 1, true);
    ASSERT_EQ(d.SelectedProcessId(), 0x4004u);

    // The selected process's lists: two heap blocks in use and one free, one
    // handle, a committed sub-block of 0x3000 bytes and a reserved one.
    for (const auto& [size, flags] : {std::pair{100u, protocol::kHeapBlockFixed},
                                      {40u, protocol::kHeapBlockFixed},
                                      {24u, protocol::kHeapBlockFree}}) {
        protocol::HeapBlockRecord block;
        block.ref().SetEntrySize(protocol::HeapBlockLayout::kSize);
        block.ref().SetBlockAddress(0x1000 + size);
        block.ref().SetBlockSize(size);
        block.ref().SetFlags(flags);
        reply(block.bytes());
    }
    reply(protocol::HeapBlockRecord().bytes());
    protocol::HandleRecord handle;
    handle.ref().SetRecordSize(protocol::HandleLayout::kSize);
    handle.ref().SetHandleValue(0x44);
    reply(handle.bytes());
    reply(protocol::HandleRecord().bytes());
    for (const auto& [base, type] :
         {std::pair{0x10001u, protocol::kMemPrivate}, {0x20001u, protocol::kMemReserved}}) {
        protocol::MemoryRecord row;
        protocol::RegionBlockRef block(row.ref().mutable_data());
        block.SetBlockBase(base);
        block.SetBlockSize(0x3000);
        block.SetBlockType(type);
        reply(row.bytes());
    }
    protocol::MemoryRecord end;
    end.ref().MakeEndOfList();
    reply(end.bytes());

    d.RecordHistory();
    const auto selected = d.History().PointsOf(0x4004);
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0].Value(snapshots::Series::Cpu), 55);
    EXPECT_EQ(selected[0].Value(snapshots::Series::HeapBytes), 140);
    EXPECT_EQ(selected[0].Value(snapshots::Series::Handles), 1);
    EXPECT_EQ(selected[0].Value(snapshots::Series::Committed), 0x3000);
    const auto other = d.History().PointsOf(0x2002);
    ASSERT_EQ(other.size(), 1u);
    EXPECT_EQ(other[0].Value(snapshots::Series::Cpu), 7);
    EXPECT_FALSE(other[0].Value(snapshots::Series::HeapBytes).has_value());
    EXPECT_EQ(stream->replyPosition, stream->replies.size()) << "every list was read";

    d.OnConnect(); // disconnects
    EXPECT_EQ(d.History().ProcessCount(), 0u);
}

TEST_F(Document, ARefusedSnapshotIsSaidAndChangesNothing) {
    CKingletDoc& d = Open();
    std::ofstream(folder / "future.json") << R"({"format": "kinglet-snapshot", "version": 9})";
    dialogs.openPath = folder / "future.json";
    d.OnOpenSnapshot();
    EXPECT_FALSE(d.SnapshotOpen());
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_NE(dialogs.messages[0].find("snapshot version 9 is not supported"), std::string::npos)
        << dialogs.messages[0];
    EXPECT_EQ(views.title, "Windows CE Kinglet Monitor");
    EXPECT_TRUE(views.updates.empty());
}

} // namespace
} // namespace kinglet::shell
