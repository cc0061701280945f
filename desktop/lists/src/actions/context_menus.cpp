/*
 * Holds the context menus of the lists as constant nested tables and looks them up by position.
 * The item tables come first because the top-level table refers to them, and an action class
 * reaches its own menu through ContextPopupAt.
 */
#include <kinglet/lists/actions/context_menus.h>

namespace kinglet::lists::actions {
namespace {

constexpr MenuEntry kProcessItems[] = {
    {"View Heap Map", kCmdViewHeapMap},   {"Compact Heap", kCmdCompactHeap},
    {"&Terminate", kCmdTerminateProcess}, {"&Debug Zones...", kCmdProcessDebugZones},
    {"Load Module...", kCmdLoadModule},
};
constexpr MenuEntry kThreadItems[] = {
    {"&View Call Stack", kCmdViewCallStack}, {"&Terminate", kCmdTerminateThread},
    {"&Suspend", kCmdSuspendThread},         {"&Resume", kCmdResumeThread},
    {"&Set Priority", kCmdSetPriority},
};
constexpr MenuEntry kModuleItems[] = {
    {"&Loaded by...", kCmdLoadedBy},
    {"&Unload", kCmdUnloadModule},
    {"&Debug Zones...", kCmdModuleDebugZones},
};
constexpr MenuEntry kWindowItems[] = {
    {"&Bring Window To Top", kCmdBringWindowToTop},
    {"&Close Window", kCmdCloseWindow},
    {"Enable Window", kCmdEnableWindow},
};
constexpr MenuEntry kObjectDetailItems[] = {{"Object Detail", kCmdObjectDetail}};
// The only entry is itself a popup, so the handle menu is two levels deep; CHandleActions refills
// the inner level when it opens.
constexpr MenuEntry kHandleItems[] = {{"Object Details", kPopupEntry, kObjectDetailItems}};
constexpr MenuEntry kMemoryItems[] = {
    {"View Physical Pages", kCmdViewPhysicalPages},
    {"Edit Memory", kCmdEditMemory},
};
constexpr MenuEntry kCallStackItems[] = {
    {"&Locate Symbol", kCmdLocateSymbol},
    {"Locate &Source", kCmdLocateSource},
};

// The order is part of the contract, as menus are found by index: Process is 0, Heap is 4,
// CallStack is 7. Inserting or moving an entry shifts the positions that callers pass in.
constexpr MenuEntry kContextMenus[] = {
    {"Process", kPopupEntry, kProcessItems},
    {"Thread", kPopupEntry, kThreadItems},
    {"Module", kPopupEntry, kModuleItems},
    {"Window", kPopupEntry, kWindowItems},
    {"Heap", kPlainHeapItem},
    {"Handle", kPopupEntry, kHandleItems},
    {"Memory", kPopupEntry, kMemoryItems},
    {"CallStack", kPopupEntry, kCallStackItems},
};

} // namespace

std::span<const MenuEntry> ContextMenuResource() {
    return kContextMenus;
}

// Returns a pointer into the static table, which the caller must not free, or nullptr when there
// is no popup to show. With eight entries, position 8 is out of range.
const MenuEntry* ContextPopupAt(int position) {
    const auto menus = ContextMenuResource();
    if (position < 0 || static_cast<size_t>(position) >= menus.size() ||
        !menus[position].IsPopup()) {
        return nullptr;
    }
    return &menus[position];
}

} // namespace kinglet::lists::actions
