// The read-only source pane of the call stack window and the crack-address
// dialog: a file's text with lines coloured red and scrolled so the latest
// one is the fifth visible line.
#pragma once

#include "kinglet/symbols/source_pane_model.h"

#include <wx/stc/stc.h>

namespace kinglet::monitor {

// The dialog's font at a cell height of 20 pixels, read-only, no margins.
wxStyledTextCtrl* CreateSourcePane(wxWindow* parent, const wxFont& font, const wxSize& size);

// Replaces the text when reload is set (earlier red lines go with it), then
// colours the highlight's range red and scrolls to its first visible line.
void ShowLineInPane(wxStyledTextCtrl& pane, bool reload, const std::u16string& text,
                    const symbols::LineHighlight& highlight);

// A call stack window's showing: found or the pane emptied. The highlight
// counts in the text the pane model shows.
void ShowSourceInPane(wxStyledTextCtrl& pane, const symbols::SourceShowing& showing,
                      const symbols::SourcePaneModel& model);

void ClearPane(wxStyledTextCtrl& pane);

} // namespace kinglet::monitor
