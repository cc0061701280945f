#pragma once

#include <wx/listctrl.h>

namespace kinglet::monitor {

// The window that shows a list's rows and gets their mouse events: a child of
// the control where wxWidgets draws the list itself, the control elsewhere.
wxWindow* ListRowsWindow(wxListCtrl& list);

} // namespace kinglet::monitor
