/*
 * Picks the window to bind mouse handlers to by comparing each child's runtime class name.
 */
#include "list_rows_window.h"

namespace kinglet::monitor {

wxWindow* ListRowsWindow(wxListCtrl& list) {
    for (wxWindow* child : list.GetChildren()) {
        if (child->GetClassInfo()->GetClassName() == wxString("wxListMainWindow")) {
            return child;
        }
    }
    return &list;
}

} // namespace kinglet::monitor
