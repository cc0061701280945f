#include "command_catalogue.h"

#include <algorithm>
#include <array>

namespace kinglet::monitor {
namespace {

constexpr CommandName kNames[] = {
    {ID_VIEW_THREADS, "ID_VIEW_THREADS"},
    {ID_VIEW_MODULES, "ID_VIEW_MODULES"},
    {ID_VIEW_HANDLES, "ID_VIEW_HANDLES"},
    {ID_VIEW_WINDOWS, "ID_VIEW_WINDOWS"},
    {ID_VIEW_HEAPS, "ID_VIEW_HEAPS"},
    {ID_VIEW_MEMORY, "ID_VIEW_MEMORY"},
    {ID_REFRESH_NOW, "ID_REFRESH_NOW"},
    {ID_AUTO_UPDATE, "ID_AUTO_UPDATE"},
    {ID_SELECT_COLUMNS, "ID_SELECT_COLUMNS"},
    {ID_CONNECT, "ID_CONNECT"},
    {ID_CONFIGURE_PLATMAN, "ID_CONFIGURE_PLATMAN"},
    {ID_RUN_PROGRAM, "ID_RUN_PROGRAM"},
    {ID_FLUSH_REGISTRY, "ID_FLUSH_REGISTRY"},
    {ID_SIMULATE_INPUT, "ID_SIMULATE_INPUT"},
    {ID_DISABLE_WATCHDOG, "ID_DISABLE_WATCHDOG"},
    {ID_LAUNCH_CLIENTSIDE, "ID_LAUNCH_CLIENTSIDE"},
    {ID_ENABLE_WATCHDOG, "ID_ENABLE_WATCHDOG"},
    {ID_SHUTDOWN_SYSTEM, "ID_SHUTDOWN_SYSTEM"},
    {ID_DISABLE_PIM, "ID_DISABLE_PIM"},
    {ID_REBOOT_SYSTEM, "ID_REBOOT_SYSTEM"},
    {ID_LED_ON, "ID_LED_ON"},
    {ID_LED_OFF, "ID_LED_OFF"},
    {ID_ENABLE_HW_SHUTDOWN, "ID_ENABLE_HW_SHUTDOWN"},
    {ID_DISABLE_HW_SHUTDOWN, "ID_DISABLE_HW_SHUTDOWN"},
    {ID_CRACK_ADDRESS, "ID_CRACK_ADDRESS"},
    {ID_FILE_PATH, "ID_FILE_PATH"},
    {ID_SAVE_SETTINGS, "ID_SAVE_SETTINGS"},
    {ID_AUTO_SAVE, "ID_AUTO_SAVE"},
    {ID_CAPTURE_SCREEN, "ID_CAPTURE_SCREEN"},
    {ID_ENABLE_PIM, "ID_ENABLE_PIM"},
    {ID_OPEN_LCD, "ID_OPEN_LCD"},
    {ID_CLOSE_LCD, "ID_CLOSE_LCD"},
    {ID_ACTIVE_DEVICE_FIRST, "ID_ACTIVE_DEVICE_FIRST"},
    {ID_READ_KERNEL_IMAGE, "ID_READ_KERNEL_IMAGE"},
    {ID_SYSTEM_INFORMATION, "ID_SYSTEM_INFORMATION"},
    {ID_SPEED_1S, "ID_SPEED_1S"},
    {ID_SPEED_2S, "ID_SPEED_2S"},
    {ID_SPEED_5S, "ID_SPEED_5S"},
    {ID_SPEED_HALF_S, "ID_SPEED_HALF_S"},
    {ID_VALIDATED_SYMBOLS, "ID_VALIDATED_SYMBOLS"},
    {ID_UPGRADE_BOOTLOADER, "ID_UPGRADE_BOOTLOADER"},
    {ID_UPGRADE_KERNEL, "ID_UPGRADE_KERNEL"},
    {ID_GET_FLASH_IMAGE, "ID_GET_FLASH_IMAGE"},
    {ID_SHOW_BOARD_VARIABLES, "ID_SHOW_BOARD_VARIABLES"},
    {ID_IMPORT_REGISTRY, "ID_IMPORT_REGISTRY"},
    {ID_RESET_SYMBOLS, "ID_RESET_SYMBOLS"},
    {ID_SET_BOARD_VARIABLES, "ID_SET_BOARD_VARIABLES"},
    {ID_DRIVERS_INFORMATION, "ID_DRIVERS_INFORMATION"},
    {ID_COMPACT_ALL_HEAPS, "ID_COMPACT_ALL_HEAPS"},
    {ID_VIEW_GLOBAL_MEMORY, "ID_VIEW_GLOBAL_MEMORY"},
    {ID_SHOW_TOOLBAR_TEXT, "ID_SHOW_TOOLBAR_TEXT"},
    {ID_SUSPEND_SYSTEM, "ID_SUSPEND_SYSTEM"},
    {ID_TOOLS_FIRST, "ID_TOOLS_FIRST"},
    {ID_APP_ABOUT, "ID_APP_ABOUT"},
    {ID_APP_EXIT, "ID_APP_EXIT"},
    {ID_VIEW_TOOLBAR, "ID_VIEW_TOOLBAR"},
    {ID_VIEW_STATUS_BAR, "ID_VIEW_STATUS_BAR"},
};

constexpr CommandPrompt kPrompts[] = {
    {ID_VIEW_THREADS, "View Threads", "View Threads"},
    {ID_VIEW_MODULES, "View Modules", "View Modules"},
    {ID_VIEW_HANDLES, "View Handles", "View Handles"},
    {ID_VIEW_WINDOWS, "View Windows", "View Windows"},
    {ID_VIEW_HEAPS, "View Heaps", "View Heaps"},
    {ID_VIEW_MEMORY, "View Memory", "View Memory"},
    {ID_REFRESH_NOW, "Refresh", "Refresh"},
    {ID_AUTO_UPDATE, "Dynamic Update", "Dynamic Update"},
    {ID_SELECT_COLUMNS, "Show Settings", "Show Settings"},
    {ID_CONNECT, "Connect to Target Device", "Connect to Target Device"},
    {ID_CONFIGURE_PLATMAN, "Configure Windows CE Platform Manager", ""},
    {ID_RUN_PROGRAM, "Create Process", "Create Process"},
    {ID_LAUNCH_CLIENTSIDE, "Launch Clientside", "Launch Clientside"},
    {ID_CRACK_ADDRESS, "Crack an address", "Crack an address"},
};

constexpr AcceleratorKey kAccelerators[] = {
    {MOD_ALT, U'1', 0, ID_VIEW_THREADS},
    {MOD_ALT, U'2', 0, ID_VIEW_MODULES},
    {MOD_ALT, U'3', 0, ID_VIEW_HANDLES},
    {MOD_ALT, U'4', 0, ID_VIEW_WINDOWS},
    {MOD_ALT, U'5', 0, ID_VIEW_HEAPS},
    {MOD_ALT, U'6', 0, ID_VIEW_MEMORY},
    {MOD_CTRL, U'D', 0, ID_DRIVERS_INFORMATION},
    {MOD_CTRL, U'I', 0, ID_SYSTEM_INFORMATION},
    {MOD_CTRL, U'O', 0, ID_SELECT_COLUMNS},
    {MOD_CTRL | MOD_ALT, U'P', 0, ID_CAPTURE_SCREEN},
    {MOD_CTRL, U'R', 0, ID_RUN_PROGRAM},
    {MOD_NONE, 0, 10, ID_CONNECT},
    {MOD_ALT, 0, 10, ID_CONFIGURE_PLATMAN},
    {MOD_NONE, 0, 3, ID_CRACK_ADDRESS},
    {MOD_NONE, 0, 5, ID_REFRESH_NOW},
};

constexpr ToolbarButton kToolbar[] = {
    {ID_VIEW_THREADS, "Thread"},  {ID_VIEW_MODULES, "Module"},  {ID_VIEW_HANDLES, "Handle"},
    {ID_VIEW_WINDOWS, "Window"},  {ID_VIEW_HEAPS, "Heap"},      {ID_VIEW_MEMORY, "Memory"},
    {0, ""},                      {ID_REFRESH_NOW, "Refresh"},  {ID_AUTO_UPDATE, "AutoUpdate"},
    {ID_SELECT_COLUMNS, "Option"}, {ID_CONNECT, "Connect"},     {ID_CRACK_ADDRESS, "CrackAddr"},
};

constexpr int kConnectedOnly[] = {
    ID_RUN_PROGRAM, ID_FLUSH_REGISTRY, ID_SIMULATE_INPUT, ID_CAPTURE_SCREEN,
    ID_IMPORT_REGISTRY, ID_SYSTEM_INFORMATION, ID_DRIVERS_INFORMATION,
    ID_SHOW_BOARD_VARIABLES, ID_SET_BOARD_VARIABLES, ID_ENABLE_WATCHDOG, ID_DISABLE_WATCHDOG,
    ID_ENABLE_PIM, ID_DISABLE_PIM, ID_OPEN_LCD, ID_CLOSE_LCD, ID_LED_ON, ID_LED_OFF,
    ID_ENABLE_HW_SHUTDOWN, ID_DISABLE_HW_SHUTDOWN, ID_READ_KERNEL_IMAGE, ID_GET_FLASH_IMAGE,
    ID_UPGRADE_BOOTLOADER, ID_UPGRADE_KERNEL, ID_SHUTDOWN_SYSTEM, ID_REBOOT_SYSTEM,
    ID_SUSPEND_SYSTEM,
};

constexpr int kSettingChecks[] = {
    ID_LAUNCH_CLIENTSIDE, ID_VALIDATED_SYMBOLS, ID_VIEW_GLOBAL_MEMORY,
    ID_AUTO_SAVE,         ID_AUTO_UPDATE,       ID_SHOW_TOOLBAR_TEXT,
};

template <typename Table>
bool Contains(const Table& table, int id) {
    return std::find(std::begin(table), std::end(table), id) != std::end(table);
}

bool SettingFor(int id, const CommandContext& c) {
    switch (id) {
    case ID_LAUNCH_CLIENTSIDE: return c.launchClient;
    case ID_VALIDATED_SYMBOLS: return c.validatedSymbols;
    case ID_VIEW_GLOBAL_MEMORY: return c.viewGlobalMemory;
    case ID_AUTO_SAVE: return c.autoSave;
    case ID_AUTO_UPDATE: return c.autoRefresh;
    case ID_SHOW_TOOLBAR_TEXT: return c.showToolbarText;
    default: return false;
    }
}

} // namespace

std::span<const CommandName> CommandNames() { return kNames; }

std::optional<CommandId> CommandIdForName(std::string_view name) {
    for (const auto& entry : kNames) {
        if (entry.name == name) {
            return entry.id;
        }
    }
    return std::nullopt;
}

std::span<const CommandPrompt> CommandPrompts() { return kPrompts; }

const CommandPrompt* PromptFor(int id) {
    for (const auto& entry : kPrompts) {
        if (entry.id == id) {
            return &entry;
        }
    }
    return nullptr;
}

std::span<const AcceleratorKey> Accelerators() { return kAccelerators; }
std::span<const ToolbarButton> ToolbarButtons() { return kToolbar; }

int ActiveDeviceEntryId(int index) {
    return index == 0 ? ID_ACTIVE_DEVICE_FIRST : ID_ACTIVE_DEVICE_MORE_FIRST + index - 1;
}

bool IsActiveDeviceEntry(int id) {
    return id == ID_ACTIVE_DEVICE_FIRST ||
           (id >= ID_ACTIVE_DEVICE_MORE_FIRST && id <= ID_ACTIVE_DEVICE_MORE_LAST);
}

int SpeedForCommand(int id) {
    switch (id) {
    case ID_SPEED_HALF_S: return 500;
    case ID_SPEED_1S: return 1000;
    case ID_SPEED_2S: return 2000;
    case ID_SPEED_5S: return 5000;
    default: return 0;
    }
}

EnableRule RuleFor(int id) {
    if (Contains(kConnectedOnly, id)) {
        return EnableRule::Connected;
    }
    if (Contains(kSettingChecks, id)) {
        return EnableRule::SettingCheck;
    }
    if (id >= ID_VIEW_THREADS && id <= ID_VIEW_MEMORY) {
        return EnableRule::LowerPaneKind;
    }
    if (SpeedForCommand(id) != 0) {
        return EnableRule::SpeedRadio;
    }
    if (id == ID_COMPACT_ALL_HEAPS) {
        return EnableRule::ConnectedOs5;
    }
    if (id == ID_CONNECT) {
        return EnableRule::ConnectToggle;
    }
    if (IsActiveDeviceEntry(id)) {
        return EnableRule::Never;
    }
    return EnableRule::Always;
}

CommandState EvaluateCommand(int id, const CommandContext& c) {
    CommandState state;
    switch (RuleFor(id)) {
    case EnableRule::Always: break;
    case EnableRule::Connected: state.enabled = c.connected; break;
    case EnableRule::ConnectedOs5: state.enabled = c.connected && c.osMajor >= 5; break;
    case EnableRule::ConnectToggle:
        state.checked = c.connected;
        state.label = c.connected ? "&Disconnect from Device" : "&Connect to Device...";
        break;
    case EnableRule::SettingCheck: state.checked = SettingFor(id, c); break;
    case EnableRule::LowerPaneKind: state.checked = (c.defaultView == id); break;
    case EnableRule::SpeedRadio: state.checked = (SpeedForCommand(id) == c.updateSpeedMs); break;
    case EnableRule::Never: state.enabled = false; break;
    }
    return state;
}

} // namespace kinglet::monitor
