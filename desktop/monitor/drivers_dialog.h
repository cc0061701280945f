// The Drivers Information dialog: draws the drivers model, forwards the
// buttons and the list selections to it. Modal.
#pragma once

#include <wx/window.h>

namespace kinglet::monitor {

// Exports and parses the device's drivers and shows them until OK.
void ShowDriversDialog(wxWindow* parent);

} // namespace kinglet::monitor
