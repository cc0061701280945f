#pragma once

#include <wx/bmpbuttn.h>

// IconButton: a push button that shows an icon instead of a caption and
// explains itself by a tooltip. The toolkit draws the raised face, the sunken
// pressed state, the greyed icon when disabled and the focus rectangle.
namespace kinglet::monitor {

class IconButton : public wxBitmapButton {
public:
    IconButton(wxWindow* parent, wxWindowID id, const wxBitmapBundle& icon);

    // Every use passes flat off.
    void SetFlat(bool flat, bool repaint);
    void SetIcon(const wxBitmapBundle& icon);
    // The tooltip is created on first use; at most 400 pixels wide where the
    // toolkit lets its width be set.
    void SetTooltip(const wxString& text, bool activate);
};

} // namespace kinglet::monitor
