/*
 * Turns the discovered platforms into submenus and maps each menu ID back to the platform or tool
 * it stands for. BuildMenu fills the maps that Command and Update look up, so both know no items
 * until it has run, and a rebuild discards the chosen default platform.
 */
#include "kinglet/devtools/dev_tools_menu.h"

namespace kinglet::devtools {

bool IsToolsCommand(int id) {
    return id >= kFirstToolsCommand && id <= kLastToolsCommand;
}

bool DevToolsMenu::BuildMenu(const RegistryReader& registry, ToolsMenuPort& menu) {
    m_platforms = DiscoverDevTools(registry);
    m_platformItems.clear();
    m_toolItems.clear();
    m_defaultPlatformItem = 0;
    if (m_platforms.empty()) {
        // The caller's menu keeps its items here, though the lookup maps are already cleared.
        return false;
    }
    menu.RemoveAllItems();
    int id = kFirstToolsCommand;
    for (size_t i = 0; i < m_platforms.size(); ++i) {
        AppendPlatform(i, id, menu);
    }
    return true;
}

// IDs run on without gaps; only the range's IDs reach the menu, so entries
// that would lie beyond it are left out rather than shown doing nothing.
void DevToolsMenu::AppendPlatform(size_t index, int& id, ToolsMenuPort& menu) {
    const DevToolPlatform& platform = m_platforms[index];
    if (!IsToolsCommand(id) || !menu.AppendSubmenu(platform.name + " " + platform.version)) {
        return;
    }
    if (menu.AppendItem(id, kSetDefaultPlatformLabel, true)) {
        menu.AppendSeparator();
        m_platformItems[id] = index;
        // The ID is used up only when the menu took the item; after a refusal the next entry gets
        // it.
        ++id;
    }
    for (size_t tool = 0; tool < platform.tools.size() && IsToolsCommand(id); ++tool) {
        if (menu.AppendItem(id, platform.tools[tool].title, false)) {
            m_toolItems[id] = {index, tool};
            ++id;
        }
    }
}

// Choosing a platform item only records it as the default. A returned tool points into m_platforms
// and is valid until the next BuildMenu.
const DevTool* DevToolsMenu::Command(int id) {
    if (id == m_defaultPlatformItem) {
        return nullptr;
    }
    if (m_platformItems.contains(id)) {
        m_defaultPlatformItem = id;
        return nullptr;
    }
    const auto tool = m_toolItems.find(id);
    if (tool == m_toolItems.end()) {
        return nullptr;
    }
    return &m_platforms[tool->second.first].tools[tool->second.second];
}

ToolsItemState DevToolsMenu::Update(int id) const {
    return {m_platformItems.contains(id) || m_toolItems.contains(id),
            id != 0 && id == m_defaultPlatformItem};
}

} // namespace kinglet::devtools
