#include "command_catalogue.h"

#include <gtest/gtest.h>
#include <set>

namespace kinglet::monitor {
namespace {

// Sets only the link and the major version; the remaining fields keep their defaults, and some
// expectations below depend on those.
CommandContext Connected(uint16_t osMajor) {
    CommandContext c;
    c.connected = true;
    c.osMajor = osMajor;
    return c;
}

TEST(CommandCatalogue, ConnectionRulesFollowTheLinkAndTheOsVersion) {
    // The three flags are the expected enabled states without a device, with major version 4 and
    // with major version 5. Only ID_COMPACT_ALL_HEAPS tells 4 from 5; the last three entries
    // ignore the link.
    struct Case {
        int id;
        bool disconnected, os4, os5;
    } cases[] = {
        {ID_RUN_PROGRAM, false, true, true},        {ID_CAPTURE_SCREEN, false, true, true},
        {ID_READ_KERNEL_IMAGE, false, true, true},  {ID_SUSPEND_SYSTEM, false, true, true},
        {ID_COMPACT_ALL_HEAPS, false, false, true}, {ID_CRACK_ADDRESS, true, true, true},
        {ID_RESET_SYMBOLS, true, true, true},       {ID_SELECT_COLUMNS, true, true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EvaluateCommand(c.id, CommandContext{}).enabled, c.disconnected) << c.id;
        EXPECT_EQ(EvaluateCommand(c.id, Connected(4)).enabled, c.os4) << c.id;
        EXPECT_EQ(EvaluateCommand(c.id, Connected(5)).enabled, c.os5) << c.id;
    }
}

// One id serves both directions, so its label and check mark must change together with the link.
TEST(CommandCatalogue, ConnectItemIsRelabelledAndChecked) {
    auto off = EvaluateCommand(ID_CONNECT, CommandContext{});
    EXPECT_TRUE(off.enabled);
    EXPECT_EQ(off.checked, false);
    EXPECT_EQ(off.label, "&Connect to Device...");
    auto on = EvaluateCommand(ID_CONNECT, Connected(5));
    EXPECT_EQ(on.checked, true);
    EXPECT_EQ(on.label, "&Disconnect from Device");
}

TEST(CommandCatalogue, ChecksShowSettingsKindAndSpeed) {
    CommandContext c;
    c.defaultView = ID_VIEW_HEAPS;
    c.updateSpeedMs = 750; // set by hand: no speed item is marked
    c.viewGlobalMemory = true;
    c.launchClient = false;
    // Walks the view ids as one consecutive run, and only the one equal to defaultView may be
    // checked. A view id placed outside the run would go untested.
    for (int id = ID_VIEW_THREADS; id <= ID_VIEW_MEMORY; ++id) {
        EXPECT_EQ(EvaluateCommand(id, c).checked, id == ID_VIEW_HEAPS) << id;
    }
    for (int id : {ID_SPEED_HALF_S, ID_SPEED_1S, ID_SPEED_2S, ID_SPEED_5S}) {
        EXPECT_EQ(EvaluateCommand(id, c).checked, false) << id;
    }
    // 500 ms is exactly the half-second item, whereas 750 above matched none of the four.
    c.updateSpeedMs = 500;
    EXPECT_EQ(EvaluateCommand(ID_SPEED_HALF_S, c).checked, true);
    EXPECT_EQ(EvaluateCommand(ID_VIEW_GLOBAL_MEMORY, c).checked, true);
    EXPECT_EQ(EvaluateCommand(ID_LAUNCH_CLIENTSIDE, c).checked, false);
    // This setting was not touched above, so the check covers its default.
    EXPECT_EQ(EvaluateCommand(ID_AUTO_SAVE, c).checked, true);
}

TEST(CommandCatalogue, ActiveDeviceEntriesNeverReachOtherCommands) {
    EXPECT_EQ(ActiveDeviceEntryId(0), ID_ACTIVE_DEVICE_FIRST);
    std::set<int> ids;
    // The set drops duplicates, so a size of 20 after 20 inserts proves that no two entries share
    // an id. Each entry must also stay disabled with a device connected.
    for (int i = 0; i < 20; ++i) {
        const int id = ActiveDeviceEntryId(i);
        ids.insert(id);
        EXPECT_EQ(RuleFor(id), EnableRule::Never) << i;
        EXPECT_FALSE(EvaluateCommand(id, Connected(5)).enabled);
    }
    EXPECT_EQ(ids.size(), 20u);
    // The IDs right after the first entry belong to real commands.
    EXPECT_EQ(RuleFor(ID_READ_KERNEL_IMAGE), EnableRule::Connected);
    EXPECT_EQ(RuleFor(ID_SYSTEM_INFORMATION), EnableRule::Connected);
}

TEST(CommandCatalogue, TheToolsRangeIsTheDeveloperToolsMenus) {
    // The named ends count as inside while 49999 and 50501 are outside, so the range includes both
    // its ends.
    for (const auto& [id, inRange] : std::vector<std::pair<int, bool>>{{49999, false},
                                                                       {ID_TOOLS_FIRST, true},
                                                                       {50250, true},
                                                                       {ID_TOOLS_LAST, true},
                                                                       {50501, false}}) {
        EXPECT_EQ(IsToolsMenuCommand(id), inRange) << id;
        // Tests both directions: ids in the range have the ToolsMenu rule, and ids outside it must
        // not have it.
        EXPECT_EQ(RuleFor(id) == EnableRule::ToolsMenu, inRange) << id;
    }
    // The table alone leaves the range disabled: its placeholder does nothing.
    EXPECT_EQ(FindCommand(ID_TOOLS_FIRST)->handler, Handler::Frame);
    EXPECT_FALSE(ItemState(50250, Connected(5)).enabled);
    // The whole range keeps clear of the toolkit's own block and round-trips.
    for (int id = ID_TOOLS_FIRST; id <= ID_TOOLS_LAST; ++id) {
        // wxWidgets keeps 4999 to 5999, wxID_LOWEST to wxID_HIGHEST, for its own ids.
        EXPECT_FALSE(ToToolkitId(id) >= 4999 && ToToolkitId(id) <= 5999);
        EXPECT_EQ(FromToolkitId(ToToolkitId(id)), id);
    }
}

TEST(CommandCatalogue, ToolkitIdsStayInTheToolkitsRangeAndOutOfItsOwnBlock) {
    for (const auto& entry : CommandNames()) {
        const int id = ToToolkitId(entry.id);
        EXPECT_GT(id, 0) << entry.name;
        // Command ids can be larger than this limit: 50250 is above 0x7FFF, which is 32767. That
        // is why they are translated, and why the way back must give the same id.
        EXPECT_LT(id, 0x7FFF) << entry.name;
        EXPECT_FALSE(id >= 4999 && id <= 5999) << entry.name;
        EXPECT_EQ(FromToolkitId(id), entry.id) << entry.name;
    }
    for (int i = 0; i < 99; ++i) {
        const int id = ToToolkitId(ActiveDeviceEntryId(i));
        EXPECT_LT(id, 0x7FFF);
        EXPECT_EQ(FromToolkitId(id), ActiveDeviceEntryId(i));
    }
    // This id has to pass through unchanged in both directions.
    EXPECT_EQ(ToToolkitId(ID_REFRESH_TICK), ID_REFRESH_TICK);
    EXPECT_EQ(FromToolkitId(ID_REFRESH_TICK), ID_REFRESH_TICK);
}

TEST(CommandCatalogue, NamesAndKeysAreUnambiguous) {
    std::set<std::string_view> names;
    std::set<int> ids;
    for (const auto& entry : CommandNames()) {
        // insert().second is false for a value already in the set, so a duplicate is reported at
        // the entry that repeats it.
        EXPECT_TRUE(names.insert(entry.name).second) << entry.name;
        EXPECT_TRUE(ids.insert(entry.id).second) << entry.id;
        EXPECT_EQ(CommandIdForName(entry.name), entry.id);
    }
    // A key is compared with its modifiers, so F10 and Alt+F10 count as two different keys.
    std::set<std::tuple<unsigned, char32_t, int>> keys;
    for (const auto& key : Accelerators()) {
        EXPECT_TRUE(keys.insert({key.modifiers, key.key, key.functionKey}).second);
    }
    // An exact count: adding or removing an accelerator means changing this number as well.
    EXPECT_EQ(Accelerators().size(), 16u); // the six Alt digits and ten single keys
    ASSERT_NE(PromptFor(ID_CONFIGURE_PLATMAN), nullptr);
    EXPECT_EQ(PromptFor(ID_CONFIGURE_PLATMAN)->tooltip, "");
    EXPECT_EQ(PromptFor(ID_RUN_PROGRAM)->prompt, "Create Process");
}

TEST(CommandTable, CommandsWithoutAToolAreDisabledWhateverTheirRule) {
    for (const Command& command : Commands()) {
        const bool built = command.handler != Handler::NotBuilt;
        // An action goes with the Document handler and with no other: a document command must have
        // one, and the rest must leave it null.
        if (command.handler == Handler::Document) {
            EXPECT_NE(command.action, nullptr) << command.name;
        } else {
            EXPECT_EQ(command.action, nullptr) << command.name;
        }
        CommandContext c = Connected(5);
        c.boardPlatform = true;
        // A command marked NotBuilt stays disabled even where its rule would allow it; for a built
        // one the rule alone decides.
        EXPECT_EQ(ItemState(command.id, c).enabled, built && EvaluateCommand(command.id, c).enabled)
            << command.name;
    }
    for (int id : {ID_TOOLS_FIRST}) {
        EXPECT_FALSE(ItemState(id, Connected(5)).enabled) << id;
    }
    // The symbol tools are built: enabled whether connected or not.
    for (int id : {ID_CRACK_ADDRESS, ID_FIND_MODULE, ID_FILE_PATH}) {
        EXPECT_TRUE(ItemState(id, Connected(5)).enabled) << id;
        EXPECT_TRUE(ItemState(id, CommandContext{}).enabled) << id;
    }
    EXPECT_EQ(KeyText(FindCommand(ID_FIND_MODULE)->key), "Ctrl+F3");
    // The device tools are built: enabled while connected, disabled without a device.
    for (int id : {ID_SYSTEM_INFORMATION, ID_SIMULATE_INPUT, ID_SHOW_BOARD_VARIABLES,
                   ID_SET_BOARD_VARIABLES}) {
        EXPECT_TRUE(ItemState(id, Connected(5)).enabled) << id;
        EXPECT_FALSE(ItemState(id, CommandContext{}).enabled) << id;
    }
    // Select Columns lists every kind's columns, connected or not.
    EXPECT_TRUE(ItemState(ID_SELECT_COLUMNS, CommandContext{}).enabled);
    // Major version 4 is enough for this command, unlike ID_COMPACT_ALL_HEAPS.
    EXPECT_TRUE(ItemState(ID_FLUSH_REGISTRY, Connected(4)).enabled);
    EXPECT_TRUE(ItemState(ID_CONNECT, CommandContext{}).enabled);
}

TEST(CommandTable, KeysToolbarAndSubmenusComeFromTheTable) {
    EXPECT_EQ(KeyText(FindCommand(ID_CONNECT)->key), "F10");
    EXPECT_EQ(KeyText(FindCommand(ID_CONFIGURE_PLATMAN)->key), "Alt+F10");
    EXPECT_EQ(KeyText(FindCommand(ID_CAPTURE_SCREEN)->key), "Ctrl+Alt+P");
    // The first and last buttons pin the order of the toolbar as well as its texts.
    EXPECT_EQ(ToolbarButtons().front().text, "Thread");
    EXPECT_EQ(ToolbarButtons().back().text, "CrackAddr");
    EXPECT_TRUE(IsCheckButton(ID_CONNECT));
    EXPECT_TRUE(IsCheckButton(ID_VIEW_HEAPS));
    EXPECT_FALSE(IsCheckButton(ID_REFRESH_NOW));
    CommandContext c = Connected(5);
    // Without a device no submenu is allowed. With this context all are except SUBMENU_DEVICE, for
    // which a link and version 5 are not enough.
    for (const SubmenuRule& rule : SubmenuRules()) {
        EXPECT_FALSE(RuleAllows(rule.rule, CommandContext{})) << rule.name;
        EXPECT_EQ(RuleAllows(rule.rule, c), rule.name != "SUBMENU_DEVICE") << rule.name;
    }
    // Hiding the toolbar must clear only its own check mark; the status bar keeps its default,
    // shown.
    c.toolbarShown = false;
    EXPECT_EQ(EvaluateCommand(ID_VIEW_TOOLBAR, c).checked, false);
    EXPECT_EQ(EvaluateCommand(ID_VIEW_STATUS_BAR, c).checked, true);
}

} // namespace
} // namespace kinglet::monitor

namespace kinglet::monitor {
namespace {

// Saving needs a device, closing an open snapshot; opening one is always offered.
TEST(CommandCatalogue, SnapshotCommandsFollowTheDeviceAndTheOpenSnapshot) {
    struct Case {
        bool connected, snapshotOpen;
        bool save, open, close, compare;
    };
    const Case cases[] = {
        {false, false, false, true, false, false},
        {true, false, true, true, false, true},
        {false, true, false, true, true, true},
    };
    for (const Case& each : cases) {
        CommandContext context;
        context.connected = each.connected;
        context.snapshotOpen = each.snapshotOpen;
        EXPECT_EQ(ItemState(ID_SAVE_SNAPSHOT, context).enabled, each.save);
        EXPECT_EQ(ItemState(ID_OPEN_SNAPSHOT, context).enabled, each.open);
        EXPECT_EQ(ItemState(ID_CLOSE_SNAPSHOT, context).enabled, each.close);
        EXPECT_EQ(ItemState(ID_COMPARE_SNAPSHOT, context).enabled, each.compare);
        // A snapshot is read-only: the device's commands stay off.
        EXPECT_EQ(ItemState(ID_RUN_PROGRAM, context).enabled, each.connected);
    }
    for (int id : {ID_SAVE_SNAPSHOT, ID_OPEN_SNAPSHOT, ID_CLOSE_SNAPSHOT, ID_COMPARE_SNAPSHOT}) {
        ASSERT_NE(FindCommand(id), nullptr);
        EXPECT_NE(FindCommand(id)->action, nullptr) << id;
    }
}

} // namespace
} // namespace kinglet::monitor
