#pragma once

#include "kinglet/lists/actions/context_menus.h"
#include "kinglet/lists/actions/kind_actions.h"

#include <memory>
#include <wx/menu.h>

// The lists' context menus as wx popups: built from menu 139's entries each
// time a row is right-clicked, prepared by the kind's actions, and tracked at
// the pointer.
namespace kinglet::monitor {

// The menu port over a wxMenu.
class WxMenuPopup final : public lists::actions::IMenuPopup {
public:
    explicit WxMenuPopup(wxMenu& menu) : m_menu(menu) {}
    int ItemCount() const override;
    int ItemIdAt(int position) const override;
    void EnableItem(int id, bool enabled) override;
    void RemoveAllItems() override;
    void AppendDisabledText(int id, std::string_view text) override;
    void AppendSeparator() override;

private:
    wxMenu& m_menu;
};

// A wx popup of a menu entry (its items and nested popups).
std::unique_ptr<wxMenu> BuildPopup(const lists::actions::MenuEntry& popup);

// Shows the context menu of a right click on `row` over `owner`; the chosen
// command id, or none when no menu is shown or nothing was chosen.
std::optional<int> TrackContextMenu(wxWindow& owner, lists::actions::CKindActions& actions,
                                    int row);

} // namespace kinglet::monitor
