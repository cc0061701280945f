#pragma once

#include <wx/listbox.h>

// ListItemTips: when the pointer rests on a list box item whose text is wider
// than the list, a tooltip shows the whole text.
namespace kinglet::monitor {

// Whether an item's text needs the tooltip: its width with a vertical scroll
// bar and two window edges exceeds the list's client width.
bool ItemNeedsTip(int textWidth, int clientWidth, int scrollBarWidth, int edgeWidth);

class ListItemTips {
public:
    // Watches the list's pointer movements; attaching twice does nothing.
    static void Attach(wxListBox& list);
    // The tooltip the list shows now (empty when none), for tests.
    static wxString CurrentTip(const wxListBox& list);
    // What the pointer at a point of the list's client area shows.
    static void OnPointerAt(wxListBox& list, const wxPoint& point);
};

} // namespace kinglet::monitor
