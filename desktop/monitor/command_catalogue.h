#pragma once

#include "command_ids.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kinglet::shell {
class CKingletDoc;
}

// The monitor's command catalogue as one table: for every command its resource
// name, enabling rule, status prompt and tooltip, key, toolbar text and the
// document method that carries it out. Menus, toolbar, accelerators, status
// prompts and update handlers all read this table; the window layer only
// translates it into toolkit objects, so every rule here is testable headless.
namespace kinglet::monitor {

// How an update handler decides the state of its item.
enum class EnableRule {
    Always,
    Connected,
    ConnectedOs5,   // connected to a device whose OS major version is 5 or higher
    ConnectedBoard, // connected to the board platform
    ConnectToggle,  // label and check follow the connection
    SettingCheck,   // check mark shows a setting
    LowerPaneKind,  // check mark on the current lower-pane kind
    SpeedRadio,     // radio mark on the current update speed
    BarShown,       // check mark shows whether the toolbar or status bar is visible
    Never,          // informational items (Active Devices entries)
    ToolsMenu,      // the developer tools menu decides; its placeholder "Plat" does nothing
    SnapshotShown,  // a snapshot file is open in the lists
    ListsShown,     // connected, or a snapshot file is open in the lists
};

// Who carries a command out. Commands of tools that are not built yet are
// disabled whatever their rule says.
enum class Handler { Document, Frame, NotBuilt };

// Accelerator keys. Keys are letters, digits or function keys.
enum KeyModifier : unsigned { MOD_NONE = 0, MOD_ALT = 1, MOD_CTRL = 2 };
struct AcceleratorKey {
    unsigned modifiers = MOD_NONE;
    char32_t key = 0;    // an upper-case letter or a digit; 0 when functionKey is used
    int functionKey = 0; // 1..12 for F1..F12, else 0
    CommandId command{};
    bool IsSet() const { return key != 0 || functionKey != 0; }
};
// "F10", "Alt+F10", "Ctrl+Alt+P".
std::string KeyText(const AcceleratorKey& key);

using DocumentAction = void (shell::CKingletDoc::*)();

struct Command {
    CommandId id;
    std::string_view name; // resource name in the menu resources
    EnableRule rule;
    Handler handler;
    DocumentAction action;        // set when the document carries the command out
    std::string_view prompt;      // status-bar prompt (may be empty)
    std::string_view tooltip;     // may be empty
    AcceleratorKey key;           // unset when the command has no key
    std::string_view toolbarText; // shown when "Show Toolbar Text" is on
};

std::span<const Command> Commands();
const Command* FindCommand(int id);
std::optional<CommandId> CommandIdForName(std::string_view name);

// The same table seen from the menus, the keys and the toolbar.
std::span<const Command> CommandNames();
// The entry of a command with a status prompt, or nullptr.
const Command* PromptFor(int id);
std::span<const AcceleratorKey> Accelerators();
// Toolbar buttons in order, their text from the table; command 0 is a separator.
struct ToolbarButton {
    int command;
    std::string_view text; // shown when "Show Toolbar Text" is on
};
std::span<const ToolbarButton> ToolbarButtons();
// Toolbar buttons that stay pressed while their state is on.
bool IsCheckButton(int id);

EnableRule RuleFor(int id);

// Submenus the frame enables as wholes, by resource name.
struct SubmenuRule {
    std::string_view name;
    EnableRule rule;
};
std::span<const SubmenuRule> SubmenuRules();
inline constexpr std::string_view kActiveDevicesSubmenu = "SUBMENU_ACTIVE_DEVICES";

// What the update handlers read. The frame fills it from the document, the
// settings record and its own bars.
struct CommandContext {
    bool connected = false;
    bool snapshotOpen = false;
    uint16_t osMajor = 0;
    bool boardPlatform = false;
    bool launchClient = true;
    bool validatedSymbols = true;
    bool viewGlobalMemory = false;
    bool autoSave = true;
    bool autoRefresh = true;
    bool showToolbarText = false;
    bool toolbarShown = true;
    bool statusBarShown = true;
    int defaultView = ID_VIEW_THREADS;
    int updateSpeedMs = 2000;
};

struct CommandState {
    bool enabled = true;
    std::optional<bool> checked;           // set for check and radio items
    std::optional<std::string_view> label; // set when the handler relabels its item
};

// The state the command's rule gives.
CommandState EvaluateCommand(int id, const CommandContext& context);
bool RuleAllows(EnableRule rule, const CommandContext& context);
// The state its item shows: as the rule says, but disabled while nothing
// carries the command out.
CommandState ItemState(int id, const CommandContext& context);

// Command IDs of the Active Devices entries. The first entry is always 40001;
// the further ones take a private block, because 40002, 40003, ... already
// name other commands (Read Kernel Image is 40003) and an informational entry
// must never trigger one of them.
int ActiveDeviceEntryId(int index);
bool IsActiveDeviceEntry(int id);

// The Tools menu's range, 50000 to 50500: the frame hands these commands and
// their update requests to its developer tools menu.
bool IsToolsMenuCommand(int id);

// The toolkit takes menu and tool IDs below 32767 only, and keeps 4999 to 5999
// for its own: the window layer gives each command the ID 30000 below its
// command ID (32771 becomes 2771, 59393 becomes 29393). IDs below 2000, such
// as the refresh tick's 1126, stay as they are.
inline constexpr int kToolkitIdOffset = 30000;
constexpr int ToToolkitId(int command) {
    return command >= kToolkitIdOffset ? command - kToolkitIdOffset : command;
}
constexpr int FromToolkitId(int id) {
    return id >= 2000 ? id + kToolkitIdOffset : id;
}

// The period in milliseconds of a speed item, or 0 for other commands.
int SpeedForCommand(int id);

} // namespace kinglet::monitor
