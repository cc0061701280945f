#pragma once

#include <wx/window.h>

namespace kinglet::monitor {

// The About box: "About %s" and "%s Version 1.1" with the application name.
void ShowAboutBox(wxWindow* parent);

} // namespace kinglet::monitor
