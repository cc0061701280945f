#pragma once

#include <wx/menu.h>

// Loading the monitor's menus from its compiled-in resources.
namespace kinglet::monitor {

// Registers the resource handlers and the compiled-in resources, once.
void InitMonitorResources();

// The main menu bar, with every item renumbered to its catalogue command ID.
wxMenuBar* LoadMainMenuBar();

// Gives every item of a menu (and its submenus) the command ID that the
// catalogue names for it.
void RenumberMenuItems(wxMenu& menu);

} // namespace kinglet::monitor
