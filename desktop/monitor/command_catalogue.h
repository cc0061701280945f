#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "command_ids.h"

// The monitor's command catalogue as data: which resource name each command
// carries, its status prompt and tooltip, its keys, its toolbar place and the
// rule its update handler applies. The window layer only translates these
// tables into toolkit objects, so every rule here is testable headless.
namespace kinglet::monitor {

// Resource names used for the commands in the menu resources; the window layer
// gives each item the numeric ID found here.
struct CommandName {
    CommandId id;
    std::string_view name;
};
std::span<const CommandName> CommandNames();
std::optional<CommandId> CommandIdForName(std::string_view name);

// String table: status-bar prompt and tooltip (the tooltip may be empty).
struct CommandPrompt {
    CommandId id;
    std::string_view prompt;
    std::string_view tooltip;
};
std::span<const CommandPrompt> CommandPrompts();
const CommandPrompt* PromptFor(int id);

// Accelerator keys. Keys are letters, digits or function keys.
enum KeyModifier : unsigned { MOD_NONE = 0, MOD_ALT = 1, MOD_CTRL = 2 };
struct AcceleratorKey {
    unsigned modifiers;
    char32_t key;       // an upper-case letter or a digit; 0 when functionKey is used
    int functionKey;    // 1..12 for F1..F12, else 0
    CommandId command;
};
std::span<const AcceleratorKey> Accelerators();

// Toolbar buttons in order; command 0 is a separator.
struct ToolbarButton {
    int command;
    std::string_view text; // shown when "Show Toolbar Text" is on
};
std::span<const ToolbarButton> ToolbarButtons();

// How an update handler decides the state of its item.
enum class EnableRule {
    Always,
    Connected,
    ConnectedOs5,     // connected to a device whose OS major version is 5 or higher
    ConnectToggle,    // label and check follow the connection
    SettingCheck,     // check mark shows a setting
    LowerPaneKind,    // check mark on the current lower-pane kind
    SpeedRadio,       // radio mark on the current update speed
    Never,            // informational items (Active Devices entries)
};
EnableRule RuleFor(int id);

// What the update handlers read. The frame fills it from the document and the
// settings record.
struct CommandContext {
    bool connected = false;
    uint16_t osMajor = 0;
    bool launchClient = true;
    bool validatedSymbols = true;
    bool viewGlobalMemory = false;
    bool autoSave = true;
    bool autoRefresh = true;
    bool showToolbarText = false;
    int defaultView = ID_VIEW_THREADS;
    int updateSpeedMs = 2000;
};

struct CommandState {
    bool enabled = true;
    std::optional<bool> checked;          // set for check and radio items
    std::optional<std::string_view> label; // set when the handler relabels its item
};

CommandState EvaluateCommand(int id, const CommandContext& context);

// Command IDs of the Active Devices entries. The first entry is always 40001;
// the further ones take a private block, because 40002, 40003, ... already
// name other commands (Read Kernel Image is 40003) and an informational entry
// must never trigger one of them.
int ActiveDeviceEntryId(int index);
bool IsActiveDeviceEntry(int id);

// The toolkit takes menu and tool IDs below 32767 only, and keeps 4999 to 5999
// for its own: the window layer gives each command the ID 30000 below its
// command ID (32771 becomes 2771, 59393 becomes 29393). IDs below 2000, such
// as the refresh tick's 1126, stay as they are.
inline constexpr int kToolkitIdOffset = 30000;
constexpr int ToToolkitId(int command) {
    return command >= kToolkitIdOffset ? command - kToolkitIdOffset : command;
}
constexpr int FromToolkitId(int id) { return id >= 2000 ? id + kToolkitIdOffset : id; }

// The period in milliseconds of a speed item, or 0 for other commands.
int SpeedForCommand(int id);

} // namespace kinglet::monitor
