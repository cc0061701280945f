/*
 * Loads the About dialog from the XRC resources, fills in the application name, version and a
 * drawn icon, and shows it modally.
 */
#include "about_box.h"

#include "kinglet/link/message_port.h"
#include "menu_resources.h"
#include "toolbar_art.h"

#include <wx/dialog.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

namespace kinglet::monitor {

void ShowAboutBox(wxWindow* parent) {
    InitMonitorResources();
    wxDialog dialog;
    if (!wxXmlResource::Get()->LoadDialog(&dialog, parent, "IDD_ABOUTBOX")) {
        return;
    }
    dialog.SetTitle(wxString::Format("About %s", link::kApplicationName));
    XRCCTRL(dialog, "IDC_VERSION_TEXT", wxStaticText)
        ->SetLabel(wxString::Format("%s Version 1.1", link::kApplicationName));
    XRCCTRL(dialog, "IDC_ABOUT_ICON", wxStaticBitmap)
        ->SetBitmap(wxBitmap(DrawToolbarImage(kProcessPicture)));
    // Fitted only now, because the label and bitmap set above change the size the dialog needs.
    dialog.Fit();
    dialog.CentreOnParent();
    dialog.ShowModal();
}

} // namespace kinglet::monitor
