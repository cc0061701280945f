// The modeless call stack window of one thread: the frame list, the
// selected frame's parameters, and on demand its source with the line in
// red. It draws a CallStackModel and forwards the user's actions to it.
#pragma once

#include "kinglet/symbols/call_stack_model.h"

#include <wx/window.h>

namespace kinglet::monitor {

// Asks the device for the thread's call stack and, when it sent frames,
// opens a new window owned by `owner` (the thread list) with them resolved
// through the engine. Every call opens another window. Null when the device
// sent no frames.
wxWindow* OpenCallStackWindow(wxWindow* owner, symbols::SymbolEngine& engine,
                              const symbols::SourcePathMappings& mappings,
                              const symbols::CallStackDevice& device,
                              const symbols::CallStackThread& thread);

} // namespace kinglet::monitor
