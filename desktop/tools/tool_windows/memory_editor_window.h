// The "Edit Memory" window: one region of a process in a hex editor. Edits
// stay in the desktop's copy ("Write" is never enabled: the link has no
// memory write); "Save As..." keeps the bytes shown in a file.
#pragma once

#include "kinglet/tools/memory_region.h"

#include <wx/window.h>

namespace kinglet::tools {

// Modal. A copy whose read failed shows an empty editor.
void ShowMemoryEditor(wxWindow* parent, MemoryRegionCopy region);

} // namespace kinglet::tools
