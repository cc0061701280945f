// The Tools menu of the main window: built once from discovery, one submenu
// per platform with "Set as Default Platform" and the platform's tools, on
// command IDs from 50000 upward. The window hands it the menu through
// ToolsMenuPort and routes the commands 50000 to 50500 and their update
// requests to it.
#pragma once

#include "kinglet/devtools/dev_tool_discovery.h"

#include <map>
#include <string_view>
#include <vector>

namespace kinglet::devtools {

inline constexpr int kFirstToolsCommand = 50000;
inline constexpr int kLastToolsCommand = 50500;
inline constexpr char kSetDefaultPlatformLabel[] = "Set as Default Platform";

// The Tools popup as the menu sees it.
class ToolsMenuPort {
public:
    virtual ~ToolsMenuPort() = default;
    virtual void RemoveAllItems() = 0;
    // Appends a submenu to the Tools popup and makes it the one AppendItem and
    // AppendSeparator fill. False when it could not be appended.
    virtual bool AppendSubmenu(std::string_view title) = 0;
    // A check item when `checkable`. False when it could not be appended.
    virtual bool AppendItem(int id, std::string_view label, bool checkable) = 0;
    virtual void AppendSeparator() = 0;
};

struct ToolsItemState {
    bool enabled = false;
    bool checked = false;
};

class DevToolsMenu {
public:
    // Discovers the platforms and rebuilds the popup. False when none was
    // found: the popup is then left as it is (its placeholder item).
    bool BuildMenu(const RegistryReader& registry, ToolsMenuPort& menu);

    // Carries out a command of the range: a platform's item becomes the
    // default platform item; a tool's item returns the tool to start.
    const DevTool* Command(int id);
    // The platform items and tool items are enabled, the default platform item
    // checked; every other ID of the range (the placeholder) is disabled.
    ToolsItemState Update(int id) const;

    const std::vector<DevToolPlatform>& Platforms() const { return m_platforms; }
    int DefaultPlatformItem() const { return m_defaultPlatformItem; }

private:
    void AppendPlatform(size_t index, int& id, ToolsMenuPort& menu);

    std::vector<DevToolPlatform> m_platforms;
    std::map<int, size_t> m_platformItems;                // command ID -> index in m_platforms
    std::map<int, std::pair<size_t, size_t>> m_toolItems; // command ID -> platform, tool
    int m_defaultPlatformItem = 0;
};

bool IsToolsCommand(int id);

} // namespace kinglet::devtools
