// The modeless heap map window: draws the heap map model and forwards its
// input to it. Any number may be open; each destroys itself when closed.
#pragma once

#include "kinglet/heap_map/heap_map_model.h"

#include <cstdint>
#include <memory>
#include <wx/window.h>

namespace kinglet::shell {
class CKingletDoc;
}

namespace kinglet::monitor {

// The window name of the picture control.
inline constexpr char kHeapPictureName[] = "HeapPicture";

// Opens a heap map window over `source` as a child of `parent` and shows it;
// it starts empty, titled "Heap Map", until "Analyze" is pressed.
wxWindow* ShowHeapMapWindow(wxWindow* parent, std::unique_ptr<heap_map::IHeapMapSource> source);

// The process list's "View Heap Map" (also its double click and Enter): a new
// heap map window over the document's process list, whose Analyze takes the
// process selected then. Nothing for process id 0.
wxWindow* OpenHeapMap(wxWindow* parent, shell::CKingletDoc& document, uint32_t processId);

} // namespace kinglet::monitor
