// The "Edit Memory" window: one region of a process in a hex editor. Edits
// stay in the desktop's copy ("Write" is never enabled: the link has no
// memory write); "Save As..." keeps the bytes shown in a file.
#pragma once

#include "kinglet/tools/memory_region.h"

#include <wx/dialog.h>

namespace kinglet::tools {

class HexEditControl;

class MemoryEditorDialog : public wxDialog {
public:
    // A copy whose read failed shows an empty editor.
    MemoryEditorDialog(wxWindow* parent, MemoryRegionCopy region);
    HexEditControl& Editor() { return *m_editor; }

private:
    void SaveAs();

    HexEditControl* m_editor = nullptr;
    uint32_t m_start = 0;
};

// Modal.
void ShowMemoryEditor(wxWindow* parent, MemoryRegionCopy region);

} // namespace kinglet::tools
