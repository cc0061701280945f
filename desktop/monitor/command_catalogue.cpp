#include "command_catalogue.h"

#include "kinglet/document/kinglet_doc.h"

#include <algorithm>
#include <vector>

namespace kinglet::monitor {
namespace {

using Doc = shell::CKingletDoc;
using enum EnableRule;
constexpr Handler D = Handler::Document;
constexpr Handler F = Handler::Frame;
constexpr Handler N = Handler::NotBuilt;

// The initialiser follows the member order of AcceleratorKey: modifiers, key, function key,
// command. The command stays empty here because the table row already holds the id; Accelerators()
// fills it in on its copies.
constexpr AcceleratorKey Alt(char32_t key) {
    return {MOD_ALT, key, 0, {}};
}
constexpr AcceleratorKey Ctrl(char32_t key) {
    return {MOD_CTRL, key, 0, {}};
}
// Leaves the character key at 0, so KeyText takes the function key branch. Fn(10, MOD_ALT) reads
// back as "Alt+F10".
constexpr AcceleratorKey Fn(int number, unsigned modifiers = MOD_NONE) {
    return {modifiers, 0, number, {}};
}
// Both key members are 0, so IsSet() is false and Accelerators() leaves the row out.
constexpr AcceleratorKey kNoKey{};

// clang-format off
constexpr Command kCommands[] = {
    // id, resource name, rule, handler, action, prompt, tooltip, key, toolbar text
    {ID_VIEW_THREADS, "ID_VIEW_THREADS", LowerPaneKind, D, &Doc::OnViewKind<shell::kKindThreads>, "View Threads", "View Threads", Alt(U'1'), "Thread"},
    {ID_VIEW_MODULES, "ID_VIEW_MODULES", LowerPaneKind, D, &Doc::OnViewKind<shell::kKindModules>, "View Modules", "View Modules", Alt(U'2'), "Module"},
    {ID_VIEW_HANDLES, "ID_VIEW_HANDLES", LowerPaneKind, D, &Doc::OnViewKind<shell::kKindHandles>, "View Handles", "View Handles", Alt(U'3'), "Handle"},
    {ID_VIEW_WINDOWS, "ID_VIEW_WINDOWS", LowerPaneKind, D, &Doc::OnViewKind<shell::kKindWindows>, "View Windows", "View Windows", Alt(U'4'), "Window"},
    {ID_VIEW_HEAPS, "ID_VIEW_HEAPS", LowerPaneKind, D, &Doc::OnViewKind<shell::kKindHeaps>, "View Heaps", "View Heaps", Alt(U'5'), "Heap"},
    {ID_VIEW_MEMORY, "ID_VIEW_MEMORY", LowerPaneKind, D, &Doc::OnViewKind<shell::kKindMemory>, "View Memory", "View Memory", Alt(U'6'), "Memory"},
    {ID_REFRESH_NOW, "ID_REFRESH_NOW", Always, D, &Doc::OnRefreshNow, "Refresh", "Refresh", Fn(5), "Refresh"},
    {ID_AUTO_UPDATE, "ID_AUTO_UPDATE", SettingCheck, F, nullptr, "Dynamic Update", "Dynamic Update", kNoKey, "AutoUpdate"},
    {ID_SELECT_COLUMNS, "ID_SELECT_COLUMNS", Always, D, &Doc::OnSelectColumns, "Show Settings", "Show Settings", Ctrl(U'O'), "Option"},
    {ID_CONNECT, "ID_CONNECT", ConnectToggle, F, nullptr, "Connect to Target Device", "Connect to Target Device", Fn(10), "Connect"},
    {ID_CONFIGURE_PLATMAN, "ID_CONFIGURE_PLATMAN", Always, F, nullptr, "Configure Windows CE Platform Manager", "", Fn(10, MOD_ALT), ""},
    {ID_RUN_PROGRAM, "ID_RUN_PROGRAM", Connected, D, &Doc::OnRunProgram, "Create Process", "Create Process", Ctrl(U'R'), ""},
    {ID_FLUSH_REGISTRY, "ID_FLUSH_REGISTRY", Connected, D, &Doc::OnFlushRegistry, "", "", kNoKey, ""},
    {ID_SIMULATE_INPUT, "ID_SIMULATE_INPUT", Connected, D, &Doc::OnSimulateInput, "", "", kNoKey, ""},
    {ID_DISABLE_WATCHDOG, "ID_DISABLE_WATCHDOG", Connected, D, &Doc::OnSwitch<shell::kSwitchWatchdog, false>, "", "", kNoKey, ""},
    {ID_LAUNCH_CLIENTSIDE, "ID_LAUNCH_CLIENTSIDE", SettingCheck, D, &Doc::OnToggleLaunchClient, "Launch Clientside", "Launch Clientside", kNoKey, ""},
    {ID_ENABLE_WATCHDOG, "ID_ENABLE_WATCHDOG", Connected, D, &Doc::OnSwitch<shell::kSwitchWatchdog, true>, "", "", kNoKey, ""},
    {ID_SHUTDOWN_SYSTEM, "ID_SHUTDOWN_SYSTEM", Connected, D, &Doc::OnShutdownSystem, "", "", kNoKey, ""},
    {ID_DISABLE_PIM, "ID_DISABLE_PIM", Connected, D, &Doc::OnSwitch<shell::kSwitchPim, false>, "", "", kNoKey, ""},
    {ID_REBOOT_SYSTEM, "ID_REBOOT_SYSTEM", Connected, D, &Doc::OnRebootSystem, "", "", kNoKey, ""},
    {ID_LED_ON, "ID_LED_ON", Connected, D, &Doc::OnSwitch<shell::kSwitchLed, true>, "", "", kNoKey, ""},
    {ID_LED_OFF, "ID_LED_OFF", Connected, D, &Doc::OnSwitch<shell::kSwitchLed, false>, "", "", kNoKey, ""},
    {ID_ENABLE_HW_SHUTDOWN, "ID_ENABLE_HW_SHUTDOWN", Connected, D, &Doc::OnSwitch<shell::kSwitchHardwareShutdown, true>, "", "", kNoKey, ""},
    {ID_DISABLE_HW_SHUTDOWN, "ID_DISABLE_HW_SHUTDOWN", Connected, D, &Doc::OnSwitch<shell::kSwitchHardwareShutdown, false>, "", "", kNoKey, ""},
    {ID_CRACK_ADDRESS, "ID_CRACK_ADDRESS", Always, D, &Doc::OnCrackAddress, "Crack an address", "Crack an address", Fn(3), "CrackAddr"},
    {ID_FIND_MODULE, "ID_FIND_MODULE", Always, D, &Doc::OnFindModule, "Find the module that holds an address", "Find Module", Fn(3, MOD_CTRL), ""},
    {ID_FILE_PATH, "ID_FILE_PATH", Always, D, &Doc::OnFilePath, "", "", kNoKey, ""},
    {ID_SAVE_SETTINGS, "ID_SAVE_SETTINGS", Always, D, &Doc::SaveAllSettings, "", "", kNoKey, ""},
    {ID_AUTO_SAVE, "ID_AUTO_SAVE", SettingCheck, D, &Doc::OnToggleAutoSave, "", "", kNoKey, ""},
    {ID_CAPTURE_SCREEN, "ID_CAPTURE_SCREEN", Connected, D, &Doc::OnCaptureScreen, "", "", {MOD_CTRL | MOD_ALT, U'P', 0, {}}, ""},
    {ID_ENABLE_PIM, "ID_ENABLE_PIM", Connected, D, &Doc::OnSwitch<shell::kSwitchPim, true>, "", "", kNoKey, ""},
    {ID_OPEN_LCD, "ID_OPEN_LCD", Connected, D, &Doc::OnSwitch<shell::kSwitchLcd, true>, "", "", kNoKey, ""},
    {ID_CLOSE_LCD, "ID_CLOSE_LCD", Connected, D, &Doc::OnSwitch<shell::kSwitchLcd, false>, "", "", kNoKey, ""},
    {ID_ACTIVE_DEVICE_FIRST, "ID_ACTIVE_DEVICE_FIRST", Never, F, nullptr, "", "", kNoKey, ""},
    {ID_READ_KERNEL_IMAGE, "ID_READ_KERNEL_IMAGE", Connected, D, &Doc::OnReadKernelImage, "", "", kNoKey, ""},
    {ID_SYSTEM_INFORMATION, "ID_SYSTEM_INFORMATION", Connected, D, &Doc::OnSystemInformation, "", "", Ctrl(U'I'), ""},
    {ID_SPEED_1S, "ID_SPEED_1S", SpeedRadio, F, nullptr, "", "", kNoKey, ""},
    {ID_SPEED_2S, "ID_SPEED_2S", SpeedRadio, F, nullptr, "", "", kNoKey, ""},
    {ID_SPEED_5S, "ID_SPEED_5S", SpeedRadio, F, nullptr, "", "", kNoKey, ""},
    {ID_SPEED_HALF_S, "ID_SPEED_HALF_S", SpeedRadio, F, nullptr, "", "", kNoKey, ""},
    {ID_VALIDATED_SYMBOLS, "ID_VALIDATED_SYMBOLS", SettingCheck, D, &Doc::OnToggleValidatedSymbols, "", "", kNoKey, ""},
    {ID_UPGRADE_BOOTLOADER, "ID_UPGRADE_BOOTLOADER", Connected, D, &Doc::OnUpgradeBootloader, "", "", kNoKey, ""},
    {ID_UPGRADE_KERNEL, "ID_UPGRADE_KERNEL", Connected, D, &Doc::OnUpgradeKernel, "", "", kNoKey, ""},
    {ID_GET_FLASH_IMAGE, "ID_GET_FLASH_IMAGE", Connected, D, &Doc::OnGetFlashImage, "", "", kNoKey, ""},
    {ID_SHOW_BOARD_VARIABLES, "ID_SHOW_BOARD_VARIABLES", Connected, D, &Doc::OnShowBoardVariables, "", "", kNoKey, ""},
    {ID_IMPORT_REGISTRY, "ID_IMPORT_REGISTRY", Connected, D, &Doc::OnImportRegistry, "", "", kNoKey, ""},
    {ID_RESET_SYMBOLS, "ID_RESET_SYMBOLS", Always, D, &Doc::OnResetSymbols, "", "", kNoKey, ""},
    {ID_SET_BOARD_VARIABLES, "ID_SET_BOARD_VARIABLES", Connected, D, &Doc::OnSetBoardVariables, "", "", kNoKey, ""},
    {ID_DRIVERS_INFORMATION, "ID_DRIVERS_INFORMATION", Connected, F, nullptr, "", "", Ctrl(U'D'), ""},
    {ID_COMPACT_ALL_HEAPS, "ID_COMPACT_ALL_HEAPS", ConnectedOs5, D, &Doc::OnCompactAllHeaps, "", "", kNoKey, ""},
    {ID_VIEW_GLOBAL_MEMORY, "ID_VIEW_GLOBAL_MEMORY", SettingCheck, D, &Doc::OnToggleViewGlobalMemory, "", "", kNoKey, ""},
    {ID_SHOW_TOOLBAR_TEXT, "ID_SHOW_TOOLBAR_TEXT", SettingCheck, D, &Doc::OnToggleShowToolbarText, "", "", kNoKey, ""},
    {ID_SUSPEND_SYSTEM, "ID_SUSPEND_SYSTEM", Connected, D, &Doc::OnSuspendSystem, "", "", kNoKey, ""},
    {ID_TOOLS_FIRST, "ID_TOOLS_FIRST", ToolsMenu, F, nullptr, "", "", kNoKey, ""},
    {ID_APP_ABOUT, "ID_APP_ABOUT", Always, F, nullptr, "", "", kNoKey, ""},
    {ID_APP_EXIT, "ID_APP_EXIT", Always, F, nullptr, "", "", kNoKey, ""},
    {ID_VIEW_TOOLBAR, "ID_VIEW_TOOLBAR", BarShown, F, nullptr, "", "", kNoKey, ""},
    {ID_VIEW_STATUS_BAR, "ID_VIEW_STATUS_BAR", BarShown, F, nullptr, "", "", kNoKey, ""},
    // Snapshots of the device's lists, and the process history.
    {ID_SAVE_SNAPSHOT, "ID_SAVE_SNAPSHOT", Connected, D, &Doc::OnSaveSnapshot, "Save every list of the device to a snapshot file", "", kNoKey, ""},
    {ID_OPEN_SNAPSHOT, "ID_OPEN_SNAPSHOT", Always, D, &Doc::OnOpenSnapshot, "Show a snapshot file in the lists, without a device", "", kNoKey, ""},
    {ID_CLOSE_SNAPSHOT, "ID_CLOSE_SNAPSHOT", SnapshotShown, D, &Doc::OnCloseSnapshot, "Close the snapshot the lists show", "", kNoKey, ""},
    {ID_COMPARE_SNAPSHOT, "ID_COMPARE_SNAPSHOT", ListsShown, D, &Doc::OnCompareSnapshot, "Mark what is new since a snapshot file and show each process's growth", "", kNoKey, ""},
    {ID_PROCESS_HISTORY, "ID_PROCESS_HISTORY", Connected, F, nullptr, "Graphs of the selected process's CPU, heap, handles and memory over time", "", kNoKey, ""},
};
// clang-format on

constexpr int kToolbarLayout[] = {
    ID_VIEW_THREADS,
    ID_VIEW_MODULES,
    ID_VIEW_HANDLES,
    ID_VIEW_WINDOWS,
    ID_VIEW_HEAPS,
    ID_VIEW_MEMORY,
    0,
    ID_REFRESH_NOW,
    ID_AUTO_UPDATE,
    ID_SELECT_COLUMNS,
    ID_CONNECT,
    ID_CRACK_ADDRESS,
};

// Whole submenus are matched by resource name, since they have no command id to look up in the
// table. Their rules are the same ones RuleAllows judges for single commands.
constexpr SubmenuRule kSubmenus[] = {
    {"SUBMENU_DEVICE", ConnectedBoard},
    {"SUBMENU_SHUT_DOWN", Connected},
    {kActiveDevicesSubmenu, Connected},
};

// Picks the context flag behind a SettingCheck command. Each SettingCheck row in the table has a
// case here; a new row needs one too, or its item shows no check mark whatever the setting is.
bool SettingFor(int id, const CommandContext& c) {
    switch (id) {
    case ID_LAUNCH_CLIENTSIDE:
        return c.launchClient;
    case ID_VALIDATED_SYMBOLS:
        return c.validatedSymbols;
    case ID_VIEW_GLOBAL_MEMORY:
        return c.viewGlobalMemory;
    case ID_AUTO_SAVE:
        return c.autoSave;
    case ID_AUTO_UPDATE:
        return c.autoRefresh;
    case ID_SHOW_TOOLBAR_TEXT:
        return c.showToolbarText;
    default:
        return false;
    }
}

} // namespace

// The span views static storage, so it and the entries stay valid for the whole run.
std::span<const Command> Commands() {
    return kCommands;
}
std::span<const Command> CommandNames() {
    return kCommands;
}

// Scans from the top and returns the first row with this id, so ids must be unique in the table.
// Ids that are handled as ranges, such as the further Active Devices entries, have no row and give
// null; callers must test for that.
const Command* FindCommand(int id) {
    for (const auto& entry : kCommands) {
        if (entry.id == id) {
            return &entry;
        }
    }
    return nullptr;
}

// The match is exact and case-sensitive: "ID_CONNECT" is found, "id_connect" is not.
std::optional<CommandId> CommandIdForName(std::string_view name) {
    for (const auto& entry : kCommands) {
        if (entry.name == name) {
            return entry.id;
        }
    }
    return std::nullopt;
}

// Null covers two cases: an id without a row, and a row whose prompt is empty, such as
// ID_APP_EXIT.
const Command* PromptFor(int id) {
    const Command* entry = FindCommand(id);
    return entry && !entry->prompt.empty() ? entry : nullptr;
}

// Built on the first call and not changed afterwards, which keeps the returned span valid. The
// order is that of the table.
std::span<const AcceleratorKey> Accelerators() {
    static const std::vector<AcceleratorKey> keys = [] {
        std::vector<AcceleratorKey> found;
        for (const auto& entry : kCommands) {
            if (entry.key.IsSet()) {
                // The table is constant and its keys carry no command, so the id is written into a
                // copy.
                AcceleratorKey key = entry.key;
                key.command = entry.id;
                found.push_back(key);
            }
        }
        return found;
    }();
    return keys;
}

// Modifiers come first, Ctrl before Alt. With modifiers 3 and key 'P', 3 & 2 adds "Ctrl+", 3 & 1
// adds "Alt+", then the letter follows. An unset key without modifiers gives an empty string.
std::string KeyText(const AcceleratorKey& key) {
    std::string text;
    if (key.modifiers & MOD_CTRL) {
        text += "Ctrl+";
    }
    if (key.modifiers & MOD_ALT) {
        text += "Alt+";
    }
    // A function key wins if both kinds are set.
    if (key.functionKey != 0) {
        text += "F" + std::to_string(key.functionKey);
    } else if (key.key != 0) {
        // The narrowing cast keeps the character only because keys are plain upper-case letters or
        // digits.
        text += static_cast<char>(key.key);
    }
    return text;
}

// Built once from kToolbarLayout, which alone decides which buttons appear and in what order. The
// texts are views of the table's literals, so the list owns no strings.
std::span<const ToolbarButton> ToolbarButtons() {
    static const std::vector<ToolbarButton> buttons = [] {
        std::vector<ToolbarButton> found;
        for (int id : kToolbarLayout) {
            const Command* entry = FindCommand(id);
            // A separator's 0 names no command, so it gets an empty text; a layout id without a
            // table row would be treated the same way.
            found.push_back({id, entry ? entry->toolbarText : std::string_view()});
        }
        return found;
    }();
    return buttons;
}

// Speed and bar items also carry marks but are left out, so only connection, setting and
// lower-pane commands count as buttons that stay pressed.
bool IsCheckButton(int id) {
    const EnableRule rule = RuleFor(id);
    return rule == ConnectToggle || rule == SettingCheck || rule == LowerPaneKind;
}

std::span<const SubmenuRule> SubmenuRules() {
    return kSubmenus;
}

int ActiveDeviceEntryId(int index) {
    // Index 0 has its own id, and the block starts at index 1: index 1 gives
    // ID_ACTIVE_DEVICE_MORE_FIRST, index 2 the id after it. The index is not checked, so the
    // caller must keep it from being negative or running past ID_ACTIVE_DEVICE_MORE_LAST.
    return index == 0 ? ID_ACTIVE_DEVICE_FIRST : ID_ACTIVE_DEVICE_MORE_FIRST + index - 1;
}

bool IsActiveDeviceEntry(int id) {
    // Both ends of the block belong to it.
    return id == ID_ACTIVE_DEVICE_FIRST ||
           (id >= ID_ACTIVE_DEVICE_MORE_FIRST && id <= ID_ACTIVE_DEVICE_MORE_LAST);
}

bool IsToolsMenuCommand(int id) {
    return id >= ID_TOOLS_FIRST && id <= ID_TOOLS_LAST;
}

// The results use the same unit as CommandContext::updateSpeedMs, which EvaluateCommand compares
// them with.
int SpeedForCommand(int id) {
    switch (id) {
    case ID_SPEED_HALF_S:
        return 500;
    case ID_SPEED_1S:
        return 1000;
    case ID_SPEED_2S:
        return 2000;
    case ID_SPEED_5S:
        return 5000;
    default:
        return 0;
    }
}

// The two id ranges are tested before the table, because ids inside them may have no row and would
// otherwise fall through to Always.
EnableRule RuleFor(int id) {
    if (IsActiveDeviceEntry(id)) {
        return Never;
    }
    if (IsToolsMenuCommand(id)) {
        return ToolsMenu;
    }
    const Command* entry = FindCommand(id);
    // An id the table doesn't know counts as Always and is therefore enabled.
    return entry ? entry->rule : Always;
}

bool RuleAllows(EnableRule rule, const CommandContext& c) {
    switch (rule) {
    case Connected:
        return c.connected;
    case ConnectedOs5:
        return c.connected && c.osMajor >= 5;
    case ConnectedBoard:
        return c.connected && c.boardPlatform;
    case SnapshotShown:
        return c.snapshotOpen;
    case ListsShown:
        return c.connected || c.snapshotOpen;
    case Never:
    case ToolsMenu:
        return false;
    default:
        return true;
    }
}

// Resolves the rule once, then uses it for both the enabled state and the mark. For rules without
// a mark, `checked` stays unset, which is different from false: the item is not a check item at
// all.
CommandState EvaluateCommand(int id, const CommandContext& c) {
    CommandState state;
    const EnableRule rule = RuleFor(id);
    state.enabled = RuleAllows(rule, c);
    switch (rule) {
    case ConnectToggle:
        state.checked = c.connected;
        // The label is a view of a string literal, so it stays valid after the state is copied or
        // returned.
        state.label = c.connected ? "&Disconnect from Device" : "&Connect to Device...";
        break;
    case SettingCheck:
        state.checked = SettingFor(id, c);
        break;
    case LowerPaneKind:
        // defaultView holds a command id such as ID_VIEW_THREADS, not a kind number.
        state.checked = (c.defaultView == id);
        break;
    case SpeedRadio:
        // With updateSpeedMs at 2000 only ID_SPEED_2S is marked; a period that none of the items
        // stands for, such as 3000, marks none of them.
        state.checked = (SpeedForCommand(id) == c.updateSpeedMs);
        break;
    case BarShown:
        // Any BarShown command other than the toolbar's reads the status bar flag, so a third bar
        // would need its own case.
        state.checked = id == ID_VIEW_TOOLBAR ? c.toolbarShown : c.statusBarShown;
        break;
    default:
        break;
    }
    return state;
}

CommandState ItemState(int id, const CommandContext& c) {
    CommandState state = EvaluateCommand(id, c);
    const Command* entry = FindCommand(id);
    // Only the enabled flag is overridden; the mark and label still come from the rule.
    if (entry && entry->handler == Handler::NotBuilt) {
        state.enabled = false;
    }
    return state;
}

} // namespace kinglet::monitor
