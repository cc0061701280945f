// The "KbdMouse Simulator" dialog: "Simulate" hands the desktop's mouse and
// keyboard to the simulator until Ctrl+Alt+F1.
#pragma once

#include "kinglet/tools/input_simulator.h"

#include <wx/window.h>

namespace kinglet::tools {

// Modal. Closing the dialog ends a simulation in progress first.
void ShowInputSimulator(wxWindow* parent, InputSimulator& simulator);

} // namespace kinglet::tools
