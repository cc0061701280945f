#pragma once

#include "kinglet/devtools/dev_tools_menu.h"

#include <wx/menu.h>

// The Tools popup of the menu bar as the developer tools menu fills it: its
// submenus and items, numbered with the toolkit's IDs of their commands.
namespace kinglet::monitor {

class ToolsPopup final : public devtools::ToolsMenuPort {
public:
    explicit ToolsPopup(wxMenu& popup) : m_popup(popup) {}

    void RemoveAllItems() override;
    bool AppendSubmenu(std::string_view title) override;
    bool AppendItem(int id, std::string_view label, bool checkable) override;
    void AppendSeparator() override;

private:
    wxMenu& m_popup;
    wxMenu* m_submenu = nullptr;
};

} // namespace kinglet::monitor
