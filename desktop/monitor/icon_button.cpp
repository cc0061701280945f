/*
 * Adjusts border style, picture and tooltip of a wxBitmapButton, leaving drawing and click
 * handling to the base class.
 */
#include "icon_button.h"

#include <wx/tooltip.h>

namespace kinglet::monitor {

IconButton::IconButton(wxWindow* parent, wxWindowID id, const wxBitmapBundle& icon)
    : wxBitmapButton(parent, id, icon) {}

void IconButton::SetFlat(bool flat, bool repaint) {
    SetWindowStyleFlag(flat ? (GetWindowStyleFlag() | wxBORDER_NONE)
                            : (GetWindowStyleFlag() & ~wxBORDER_NONE));
    if (repaint) {
        Refresh();
    }
}

void IconButton::SetIcon(const wxBitmapBundle& icon) {
    SetBitmap(icon);
    Refresh();
}

void IconButton::SetTooltip(const wxString& text, bool activate) {
#ifdef __WXMSW__
    // This is a toolkit-wide setting that exists only on Windows; it is not limited to this
    // button's tooltip.
    wxToolTip::SetMaxWidth(400);
#endif
    SetToolTip(text);
    if (wxToolTip* tip = GetToolTip()) {
        tip->Enable(activate);
    }
}

} // namespace kinglet::monitor
