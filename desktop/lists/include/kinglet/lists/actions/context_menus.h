#pragma once

#include <span>
#include <string_view>

// The list context menus: menu resource 139, one popup per list kind at the
// kind's position, and the command ids of its items.
namespace kinglet::lists::actions {

inline constexpr int kContextMenuResource = 139;

enum ContextCommand : int {
    // Process popup
    kCmdViewHeapMap = 40033,
    kCmdCompactHeap = 40030,
    kCmdTerminateProcess = 32793,
    kCmdProcessDebugZones = 32810,
    kCmdLoadModule = 32819,
    // Thread popup
    kCmdViewCallStack = 32800,
    kCmdTerminateThread = 32794,
    kCmdSuspendThread = 32812,
    kCmdResumeThread = 32814,
    kCmdSetPriority = 32820,
    // Module popup
    kCmdLoadedBy = 32825,
    kCmdUnloadModule = 32818,
    kCmdModuleDebugZones = 32808,
    // Window popup
    kCmdBringWindowToTop = 32788,
    kCmdCloseWindow = 32789,
    kCmdEnableWindow = 32787,
    // Handle popup: the placeholder of the "Object Details" popup
    kCmdObjectDetail = 40002,
    // Memory popup
    kCmdViewPhysicalPages = 40037,
    kCmdEditMemory = 40019,
    // Call stack window's popup
    kCmdLocateSymbol = 32822,
    kCmdLocateSource = 32823,
};

// The id of a popup entry (a submenu) and of the heap kind's plain item.
inline constexpr int kPopupEntry = -1;
inline constexpr int kPlainHeapItem = 65535;

// One entry of a menu: a command, or a popup with its own entries.
struct MenuEntry {
    std::string_view label;
    int id;
    std::span<const MenuEntry> entries = {};

    bool IsPopup() const { return id == kPopupEntry; }
};

// The top-level entries of menu 139 in position order (0 process ... 7 call stack).
std::span<const MenuEntry> ContextMenuResource();

// The popup at a position of menu 139, or none when the position holds a plain
// item or nothing.
const MenuEntry* ContextPopupAt(int position);

// Popup positions of the kinds.
inline constexpr int kProcessPopup = 0;
inline constexpr int kThreadPopup = 1;
inline constexpr int kModulePopup = 2;
inline constexpr int kWindowPopup = 3;
inline constexpr int kHeapPopup = 4;
inline constexpr int kHandlePopup = 5;
inline constexpr int kMemoryPopup = 6;
inline constexpr int kCallStackPopup = 7;

} // namespace kinglet::lists::actions
