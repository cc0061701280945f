/*
 * Builds a menu one level deep: AppendSubmenu makes its new submenu current, and items and
 * separators go there until the next AppendSubmenu or RemoveAllItems. With no current submenu,
 * AppendItem returns false and AppendSeparator does nothing.
 */
#include "tools_popup.h"

#include "command_catalogue.h"

namespace kinglet::monitor {
namespace {

wxString FromUtf8(std::string_view text) {
    return wxString::FromUTF8(text.data(), text.size());
}

} // namespace

void ToolsPopup::RemoveAllItems() {
    while (m_popup.GetMenuItemCount() > 0) {
        m_popup.Destroy(m_popup.FindItemByPosition(0));
    }
    // Destroying the items destroyed their submenus too, so a kept pointer would dangle.
    m_submenu = nullptr;
}

bool ToolsPopup::AppendSubmenu(std::string_view title) {
    auto* submenu = new wxMenu;
    if (m_popup.AppendSubMenu(submenu, FromUtf8(title)) == nullptr) {
        // A null result means the popup did not take the submenu.
        delete submenu;
        m_submenu = nullptr;
        return false;
    }
    m_submenu = submenu;
    return true;
}

bool ToolsPopup::AppendItem(int id, std::string_view label, bool checkable) {
    if (m_submenu == nullptr) {
        return false;
    }
    const int toolkitId = ToToolkitId(id);
    wxMenuItem* item = checkable ? m_submenu->AppendCheckItem(toolkitId, FromUtf8(label))
                                 : m_submenu->Append(toolkitId, FromUtf8(label));
    return item != nullptr;
}

void ToolsPopup::AppendSeparator() {
    if (m_submenu != nullptr) {
        m_submenu->AppendSeparator();
    }
}

} // namespace kinglet::monitor
