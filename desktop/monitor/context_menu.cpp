/*
 * Turns a MenuEntry tree into a wxMenu, lets the list's actions adjust it through the WxMenuPopup
 * port, and tracks it for one right click. Command ids are shifted to toolkit ids on the way into
 * the menu and back on the way out, so the actions and the caller see command ids only.
 */
#include "context_menu.h"

#include "command_catalogue.h"

namespace kinglet::monitor {
namespace {

using lists::actions::MenuEntry;

// Each popup is prepared before it can open, with its place in its parent
// (the tracked popup itself is at place 0), so a nested popup shows the
// current record whenever it opens.
void PreparePopup(lists::actions::CKindActions& actions, wxMenu& menu, int position) {
    WxMenuPopup port(menu);
    // Runs before the loop because the actions may remove or add items; the loop must walk the
    // final list.
    actions.OnInitMenuPopup(port, position);
    int place = 0;
    for (wxMenuItem* item : menu.GetMenuItems()) {
        if (wxMenu* sub = item->GetSubMenu()) {
            PreparePopup(actions, *sub, place);
        }
        // Plain items and separators count too, so a nested popup gets its true position.
        ++place;
    }
}

} // namespace

int WxMenuPopup::ItemCount() const {
    return static_cast<int>(m_menu.GetMenuItemCount());
}

int WxMenuPopup::ItemIdAt(int position) const {
    const wxMenuItem* item = m_menu.FindItemByPosition(static_cast<size_t>(position));
    // Submenus and separators have no command, so they answer -1.
    if (item == nullptr || item->IsSubMenu() || item->IsSeparator()) {
        return -1;
    }
    return FromToolkitId(item->GetId());
}

void WxMenuPopup::EnableItem(int id, bool enabled) {
    // wxMenu::Enable asserts on an unknown id, hence the lookup first.
    if (m_menu.FindItem(ToToolkitId(id)) != nullptr) {
        m_menu.Enable(ToToolkitId(id), enabled);
    }
}

void WxMenuPopup::RemoveAllItems() {
    while (m_menu.GetMenuItemCount() > 0) {
        // Destroy also deletes the item, and the next one moves to position 0.
        m_menu.Destroy(m_menu.FindItemByPosition(0));
    }
}

void WxMenuPopup::AppendDisabledText(int id, std::string_view text) {
    wxString label = wxString::FromUTF8(text.data(), text.size());
    label.Replace("&", "&&"); // device texts carry no mnemonics
    m_menu.Append(ToToolkitId(id), label)->Enable(false);
}

void WxMenuPopup::AppendSeparator() {
    m_menu.AppendSeparator();
}

std::unique_ptr<wxMenu> BuildPopup(const MenuEntry& popup) {
    auto menu = std::make_unique<wxMenu>();
    for (const MenuEntry& entry : popup.entries) {
        const wxString label = wxString::FromUTF8(entry.label.data(), entry.label.size());
        if (entry.IsPopup()) {
            // The parent menu takes ownership of the submenu.
            menu->AppendSubMenu(BuildPopup(entry).release(), label);
        } else {
            menu->Append(ToToolkitId(entry.id), label);
        }
    }
    return menu;
}

std::optional<int> TrackContextMenu(wxWindow& owner, lists::actions::CKindActions& actions,
                                    int row) {
    const MenuEntry* popup = actions.ContextMenuFor(row);
    if (popup == nullptr) {
        return std::nullopt;
    }
    const std::unique_ptr<wxMenu> menu = BuildPopup(*popup);
    PreparePopup(actions, *menu, 0);
    const int chosen = owner.GetPopupMenuSelectionFromUser(*menu);
    // Tested before conversion, since FromToolkitId would pass this negative value through as if
    // it were a command.
    if (chosen == wxID_NONE) {
        return std::nullopt;
    }
    return FromToolkitId(chosen);
}

} // namespace kinglet::monitor
