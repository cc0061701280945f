/*
 * Runs the menu, key and double-click actions of the list kinds against recording fakes and
 * compares what was logged. Show fills a kind with records and returns its actions; the test then
 * sends a command and reads requests.sent, windows.opened, the prompts or env.link.requests, which
 * holds the list fetches. A reply that an action will fetch has to be scripted before the command.
 * Logs grow within a test until it clears them, and they hold decimal numbers, so process id 0x42
 * shows up as 66.
 */
#include "kinds_with_actions.h"

#include <gtest/gtest.h>
#include <kinglet/lists/actions/handle_actions.h>
#include <kinglet/lists/actions/list_actions.h>
#include <kinglet/lists/actions/memory_actions.h>
#include <kinglet/lists/actions/module_actions.h>
#include <kinglet/lists/actions/process_actions.h>
#include <kinglet/lists/actions/thread_actions.h>
#include <kinglet/lists/actions/thread_priority_input.h>
#include <kinglet/lists/actions/window_actions.h>

namespace kinglet::lists::actions {
namespace {

namespace wire = kinglet::protocol;
using namespace testing;

struct ActionsFixture : ::testing::Test, KindsWithActions<RecordingRequests> {
    // The row must have a context menu, since the popup is dereferenced right after the
    // expectation. The call with position 0 applies the enable rules, so the returned copy shows
    // the menu as it would open.
    RecordingMenu OpenMenu(CKindActions& kindActions, int row = 0) {
        const MenuEntry* popup = kindActions.ContextMenuFor(row);
        EXPECT_NE(popup, nullptr);
        RecordingMenu menu(*popup);
        kindActions.OnInitMenuPopup(menu, 0);
        return menu;
    }
};

std::vector<uint8_t> Process(uint32_t pid, std::u16string_view name, uint8_t zones = 0) {
    return Make<wire::ProcessRecord>([&](wire::ProcessRef& p) {
        p.SetEntrySize(wire::kProcessEntrySize);
        p.SetProcessId(pid);
        p.SetExeFile(name);
        p.SetHasDebugZones(zones);
    });
}

std::vector<uint8_t> Thread(uint32_t tid) {
    return Make<wire::ThreadArmRecord>([&](wire::ThreadArmRef& t) {
        t.SetEntrySize(28);
        t.SetThreadId(tid);
    });
}

// The handle serves as load address too, so an expected 65536 does not tell which of the two
// fields an action read.
std::vector<uint8_t> Module(uint32_t moduleId, uint32_t pid, uint32_t handle, uint32_t zones) {
    return Make<wire::ModuleRecord>([&](wire::ModuleRef& m) {
        m.SetEntrySize(1076);
        m.SetModuleId(moduleId);
        m.SetProcessId(pid);
        m.SetLoadAddress(handle);
        m.SetModuleHandle(handle);
        m.SetHasDebugZones(zones);
    });
}

// The key and the command lead to the same question: the key is tried with the answer No, the
// command with Yes.
TEST_F(ActionsFixture, ProcessTerminationAsksFirstAndRefreshesOnlyAfterYes) {
    auto& process = Show<wire::ProcessRecord>(processes, {Process(0x42, u"clock.exe")});
    process.OnKeyDown(kKeyDelete);
    ASSERT_EQ(prompts.questions,
              std::vector<std::string>{"Are you sure you want to kill clock.exe?"});
    EXPECT_TRUE(requests.sent.empty()) << "No sends nothing";
    EXPECT_TRUE(env.link.requests.empty());

    prompts.answerYes = true;
    // Scripted before the command, because a successful termination fetches the list within the
    // same call.
    env.link.Script({Process(0x42, u"clock.exe")}, EndOf<wire::ProcessRecord>());
    EXPECT_EQ(process.OnCommand(kCmdTerminateProcess), 1);
    EXPECT_EQ(requests.sent, std::vector<std::string>{"TerminateProcess 66"});
    ASSERT_EQ(env.link.requests.size(), 1u) << "a successful termination refreshes the list";
    EXPECT_EQ(env.link.requests[0].first, wire::CMD_LIST_PROCESSES);

    // A failed request skips the refresh; process id 0 is never asked about.
    requests.succeed = false;
    env.link.requests.clear();
    process.OnCommand(kCmdTerminateProcess);
    EXPECT_TRUE(env.link.requests.empty());
    auto& idle = Show<wire::ProcessRecord>(processes, {Process(0, u"NK.EXE")});
    prompts.questions.clear();
    idle.OnKeyDown(kKeyDelete);
    idle.OnCommand(kCmdCompactHeap);
    EXPECT_TRUE(prompts.questions.empty());
    // The two lines are the successful termination and the failed one, which is logged as well.
    // Process id 0 added none, although the answer is still Yes.
    EXPECT_EQ(requests.sent.size(), 2u);
}

// The cases vary the OS version, the zones flag and the heap map window. Version 4 disables
// compaction and 5 allows it, the other two items follow their own inputs, and termination stays
// enabled.
TEST_F(ActionsFixture, ProcessMenuRulesFollowOsVersionZonesAndBuiltWindows) {
    struct Case {
        uint16_t osMajor;
        uint8_t zones;
        bool heapMapBuilt;
        bool compactEnabled, zonesEnabled, heapMapEnabled;
    } cases[] = {
        {4, 1, true, false, true, true},
        {5, 0, true, true, false, true},
        {5, 1, false, true, true, false},
    };
    for (const Case& c : cases) {
        env.link.osMajor = c.osMajor;
        // Erased first so that a case does not inherit the window from the one before; the third
        // case needs it missing.
        windows.available.erase(InspectionWindow::HeapMap);
        if (c.heapMapBuilt) {
            windows.available.insert(InspectionWindow::HeapMap);
        }
        auto& process = Show<wire::ProcessRecord>(processes, {Process(0x42, u"a.exe", c.zones)});
        const RecordingMenu menu = OpenMenu(process);
        EXPECT_EQ(menu.Enabled(kCmdCompactHeap), c.compactEnabled) << c.osMajor;
        EXPECT_EQ(menu.Enabled(kCmdProcessDebugZones), c.zonesEnabled);
        EXPECT_EQ(menu.Enabled(kCmdViewHeapMap), c.heapMapEnabled);
        EXPECT_TRUE(menu.Enabled(kCmdTerminateProcess));
    }
}

// A double click on row 0 and the Return key both open the heap map, hence "HeapMap 66" twice.
// Debug zones are opened with kind 1 and the process id here, while a module uses kind 0 and its
// handle.
TEST_F(ActionsFixture, ProcessOpensHeapMapZonesAndLoadsModules) {
    auto& process = Show<wire::ProcessRecord>(processes, {Process(0x42, u"a.exe", 1)});
    process.OnDoubleClick(0);
    process.OnDoubleClick(-1); // below the rows: nothing
    process.OnKeyDown(kKeyReturn);
    process.OnCommand(kCmdProcessDebugZones);
    EXPECT_EQ(windows.opened,
              (std::vector<std::string>{"HeapMap 66", "HeapMap 66", "DebugZones 1 66"}));

    prompts.modulePath = u"";
    process.OnCommand(kCmdLoadModule);
    EXPECT_TRUE(requests.sent.empty()) << "an empty path loads nothing";
    prompts.modulePath = u"\\windows\\ws2.dll";
    process.OnCommand(kCmdLoadModule);
    EXPECT_EQ(requests.sent, std::vector<std::string>{"LoadModule 66"});
    EXPECT_EQ(requests.loadedPaths, std::vector<std::u16string>{u"\\windows\\ws2.dll"});

    auto& idle = Show<wire::ProcessRecord>(processes, {Process(0, u"NK.EXE")});
    idle.OnCommand(kCmdViewHeapMap);
    EXPECT_EQ(windows.opened.size(), 3u) << "no heap map for process id 0";
}

TEST_F(ActionsFixture, ThreadCommandsSendTheSelectedThreadId) {
    auto& thread = Show<wire::ThreadArmRecord>(threads, {Thread(0x1234), Thread(0x99)}, 1);
    for (int id : {kCmdTerminateThread, kCmdSuspendThread, kCmdResumeThread, kCmdViewCallStack}) {
        EXPECT_EQ(thread.OnCommand(id), 1);
    }
    // The id is read back from the selected record, so the expectation holds whichever of the two
    // threads ends up in row 1.
    const uint32_t selected = wire::ThreadCommonView(threads.SelectedRecord()).ThreadId();
    const std::string id = std::to_string(selected);
    // Four commands ran but three lines appear: the call stack opens a window and sends no
    // request.
    EXPECT_EQ(requests.sent,
              (std::vector<std::string>{"TerminateThread " + id, "SuspendThread " + id,
                                        "ResumeThread " + id}));
    EXPECT_EQ(windows.opened, std::vector<std::string>{"CallStack 824"})
        << "the call stack gets the record as the store keeps it";

    windows.available.clear();
    EXPECT_FALSE(OpenMenu(thread).Enabled(kCmdViewCallStack));
    thread.OnDoubleClick(0);
    EXPECT_EQ(windows.opened.size(), 1u) << "a window not built opens nothing";
}

// Blanks before the number and text after it are ignored: "  200\t" sends 200 and "+7x" sends 7.
// The limits 1 and 255 pass, while 0, 300 and -5 send nothing. An empty optional plays a cancelled
// dialog. Thread id 0x1234 is logged as 4660.
TEST_F(ActionsFixture, ThreadPriorityInput) {
    struct Case {
        std::optional<std::u16string> typed;
        std::optional<uint32_t> sent;
    } cases[] = {
        {u"  200\t", 200},      {u"0", std::nullopt},
        {u"abc", std::nullopt}, {u"300", std::nullopt},
        {u"255", 255},          {u"1", 1},
        {u"-5", std::nullopt},  {u"+7x", 7},
        {u"", std::nullopt},    {std::nullopt, std::nullopt},
    };
    auto& thread = Show<wire::ThreadArmRecord>(threads, {Thread(0x1234)});
    for (const Case& c : cases) {
        requests.sent.clear();
        prompts.typed = c.typed;
        thread.OnCommand(kCmdSetPriority);
        const auto expected =
            c.sent ? std::vector<std::string>{"SetThreadPriority 4660 " + std::to_string(*c.sent)}
                   : std::vector<std::string>{};
        EXPECT_EQ(requests.sent, expected) << (c.typed ? "typed" : "cancelled");
    }
    EXPECT_EQ(prompts.inputs.front(), "Input Thread Priority Dialog|Input new priority:");
    // This number does not fit even into 64 bits; it has to be refused and must not wrap round to
    // an accepted value.
    EXPECT_EQ(ParseThreadPriority(u"99999999999999999999"), std::nullopt);
}

TEST_F(ActionsFixture, ModuleLoadedByListsUsersInProcessOrderAndShowsNothingForNone) {
    auto& module = Show<wire::ModuleRecord>(modules, {Module(0x77, 0x42, 0x10000, 0)});
    const auto user = [](uint32_t pid, std::u16string_view name) {
        return Make<wire::ModuleUserRecord>([&](wire::ModuleUserRef& u) {
            u.SetEntrySize(wire::kProcessEntrySize);
            u.SetProcessId(pid);
            u.SetExeFile(name);
        });
    };
    // The higher process id arrives first, yet the message must name 0x20 before 0x300: users are
    // ordered by id, not by arrival.
    env.link.Script({user(0x300, u"b.exe"), user(0x20, u"a.exe")}, EndOf<wire::ModuleUserRecord>());
    module.OnCommand(kCmdLoadedBy);
    ASSERT_EQ(env.link.requests.size(), 1u);
    // The fetch is keyed by the module id 0x77, not by the process id or the handle.
    EXPECT_EQ(env.link.requests[0],
              std::make_pair(uint32_t{wire::CMD_LIST_MODULE_USERS}, uint32_t{0x77}));
    EXPECT_EQ(prompts.messages, std::vector<std::string>{"<00000020>: a.exe\n<00000300>: b.exe\n"});

    env.link.Script({}, EndOf<wire::ModuleUserRecord>());
    module.OnCommand(kCmdLoadedBy);
    EXPECT_EQ(prompts.messages.size(), 1u) << "no user, no message box";
    // A reply that breaks off keeps what arrived.
    env.link.reply = {user(0x5, u"c.exe")};
    module.OnCommand(kCmdLoadedBy);
    EXPECT_EQ(prompts.messages.back(), "<00000005>: c.exe\n");
}

// Unloading names the owning process and the handle, so 0x42 and 0x10000 are logged as 66 and
// 65536. The zones item follows the record's zone flag, as the second module with flag 0 shows.
TEST_F(ActionsFixture, ModuleUnloadAndDebugZones) {
    auto& module = Show<wire::ModuleRecord>(modules, {Module(0x77, 0x42, 0x10000, 1)});
    EXPECT_TRUE(OpenMenu(module).Enabled(kCmdModuleDebugZones));
    module.OnCommand(kCmdUnloadModule);
    module.OnCommand(kCmdModuleDebugZones);
    EXPECT_EQ(requests.sent, std::vector<std::string>{"UnloadModule 66 65536"});
    EXPECT_EQ(windows.opened, std::vector<std::string>{"DebugZones 0 65536"});
    auto& quiet = Show<wire::ModuleRecord>(modules, {Module(0x78, 0x42, 0x20000, 0)});
    EXPECT_FALSE(OpenMenu(quiet).Enabled(kCmdModuleDebugZones));
}

// Handle 0x500 is logged as 1280. The enable item is disabled in the menu, and sending its command
// anyway adds no request.
TEST_F(ActionsFixture, WindowCommandsAndTheDisabledEnableItem) {
    // The window list uses the top-level word as its shown flag, so the child at level 1 starts
    // hidden and the list has one row.
    const auto window = [](uint32_t handle, uint32_t parent, int32_t level) {
        return Make<wire::WindowRecord>([&](wire::WindowRef& w) {
            w.SetRecordSize(1152);
            w.SetWindowHandle(handle);
            w.SetParentWindow(parent);
            w.SetIsTopLevel(level == 0 ? 1 : 0);
            w.SetTreeLevel(level);
        });
    };
    auto& windowActions =
        Show<wire::WindowRecord>(windowKind, {window(0x500, 0, 0), window(0x501, 0x500, 1)});
    ASSERT_EQ(list.RowCount(), 1);
    EXPECT_FALSE(OpenMenu(windowActions).Enabled(kCmdEnableWindow));
    windowActions.OnCommand(kCmdBringWindowToTop);
    windowActions.OnCommand(kCmdCloseWindow);
    windowActions.OnCommand(kCmdEnableWindow);
    EXPECT_EQ(requests.sent,
              (std::vector<std::string>{"BringWindowToTop 1280", "PostMessage 1280 16 0 0"}));
    // The first double click shows child 0x501 below 0x500 and the second hides it again. Row -1
    // will do, because the toggle goes by the selected window and not by the row passed in.
    windowActions.OnDoubleClick(-1); // anywhere in the list
    EXPECT_EQ(list.RowCount(), 2);
    windowActions.OnDoubleClick(-1);
    EXPECT_EQ(list.RowCount(), 1);
}

// Bit 0 of the base marks a sub-block. The menu items need that bit and a type that is neither
// free nor reserved. A double click looks at the type alone, so the private region row at 0x10000
// opens a window although its menu items are disabled.
TEST_F(ActionsFixture, MemoryItemsNeedACommittedSubBlock) {
    const auto region = [](uint32_t base, uint32_t type) {
        return Make<wire::MemoryRecord>([&](wire::MemoryRef& m) {
            wire::RegionBlockRef block(m.mutable_data());
            block.SetBlockBase(base);
            block.SetBlockSize(0x2000);
            block.SetBlockType(type);
        });
    };
    struct Case {
        uint32_t base, type;
        bool menuEnabled;
        bool doubleClickOpens;
    } cases[] = {
        {0x10001, wire::kMemPrivate, true, true}, {0x10000, wire::kMemPrivate, false, true},
        {0x10001, wire::kMemFree, false, false},  {0x10001, wire::kMemReserved, false, false},
        {0x10000, wire::kMemFree, false, false},
    };
    for (const Case& c : cases) {
        windows.opened.clear();
        auto& memoryActions = Show<wire::MemoryRecord>(memory, {region(c.base, c.type)});
        const RecordingMenu menu = OpenMenu(memoryActions);
        EXPECT_EQ(menu.Enabled(kCmdViewPhysicalPages), c.menuEnabled) << c.base << " " << c.type;
        EXPECT_EQ(menu.Enabled(kCmdEditMemory), c.menuEnabled);
        memoryActions.OnDoubleClick(0);
        EXPECT_EQ(windows.opened.size(), c.doubleClickOpens ? 1u : 0u);
        EXPECT_EQ(memoryActions.OnCommand(kCmdEditMemory), 0);
    }
    // Drops what the loop's last command may have logged, so the check below sees just its own two
    // openings.
    windows.opened.clear();
    auto& block = Show<wire::MemoryRecord>(memory, {region(0x10001, wire::kMemPrivate)});
    block.OnCommand(kCmdViewPhysicalPages);
    block.OnCommand(kCmdEditMemory);
    // The marker bit is taken off the base: 0x10001 becomes 0x10000, logged as 65536, and the size
    // 0x2000 as 8192.
    EXPECT_EQ(windows.opened,
              (std::vector<std::string>{"PhysicalPages 65536 8192", "MemoryEditor 66 65536 8192"}));
}

// Heap actions offer no menu and answer a command that belongs to another kind with 1. Row -1
// stands for the space below the rows.
TEST_F(ActionsFixture, HeapsHaveNoMenuAndEmptySpaceShowsNone) {
    const auto heap = Make<wire::HeapBlockRecord>([](wire::HeapBlockRef& h) {
        h.SetEntrySize(36);
        h.SetBlockAddress(0x1000);
    });
    auto& heapActions = Show<wire::HeapBlockRecord>(heaps, {heap});
    EXPECT_EQ(heapActions.ContextMenuFor(0), nullptr);
    EXPECT_EQ(heapActions.OnCommand(kCmdTerminateProcess), 1);
    auto& process = Show<wire::ProcessRecord>(processes, {Process(0x42, u"a.exe")});
    EXPECT_EQ(process.ContextMenuFor(-1), nullptr);
    ASSERT_NE(process.ContextMenuFor(0), nullptr);
    EXPECT_EQ(process.ContextMenuFor(0)->label, "Process");
}

TEST_F(ActionsFixture, HandlePopupIsRebuiltFromTheSelectedHandleAtEachOpening) {
    // The sockets share type and protocol, so the family line is the one that tells which handle
    // filled the popup.
    const auto socket = [](uint32_t handle, uint32_t family) {
        return Make<wire::SocketHandleRecord>([&](wire::SocketHandleRef& s) {
            s.SetRecordSize(1168);
            s.SetHandleValue(handle);
            s.SetObjectType(wire::kHandleTypeSocket);
            s.SetAddressFamily(family);
            s.SetSocketType(1);
            s.SetSocketProtocol(6);
        });
    };
    auto& handle = Show<wire::HandleRecord>(handles, {socket(0x10, 2), socket(0x20, 23)}, 0);
    const MenuEntry* popup = handle.ContextMenuFor(0);
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(popup->entries[0].IsPopup());
    RecordingMenu details(popup->entries[0]);
    handle.OnInitMenuPopup(details, 0);
    // Either handle may be in row 0, so the expected family is chosen from the record that is
    // selected.
    const std::string family =
        wire::HandleView(handles.SelectedRecord()).HandleValue() == 0x10 ? "AF: 2" : "AF: 23";
    ASSERT_EQ(details.items.size(), 3u);
    EXPECT_EQ(details.items[0].text, family);
    EXPECT_EQ(details.items[2].text, "Protocol: 6");
    EXPECT_EQ(details.items[1].id, kCmdObjectDetail + 1);
    EXPECT_FALSE(details.items[0].enabled);

    // The count has to stay at 3: the old lines are removed before the new ones go in, or there
    // would be 6.
    list.selected = 1; // the other handle, same popup object rebuilt
    handle.OnInitMenuPopup(details, 0);
    ASSERT_EQ(details.items.size(), 3u);
    EXPECT_NE(details.items[0].text, family);
    handle.OnInitMenuPopup(details, 1); // another popup position is left alone
    EXPECT_EQ(details.items.size(), 3u);
}

} // namespace
} // namespace kinglet::lists::actions
