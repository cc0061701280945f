// The modeless heap map window: draws the heap map model and forwards its
// input to it. Any number may be open; each destroys itself when closed.
#pragma once

#include "kinglet/heap_map/heap_map_model.h"

#include <cstdint>
#include <memory>
#include <wx/window.h>

namespace kinglet::monitor {

// Opens a heap map window over `source` as a child of `parent` and shows it;
// it starts empty, titled "Heap Map", until "Analyze" is pressed.
wxWindow* ShowHeapMapWindow(wxWindow* parent, std::unique_ptr<heap_map::IHeapMapSource> source);

} // namespace kinglet::monitor
