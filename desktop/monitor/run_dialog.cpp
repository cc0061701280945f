/*
 * Loads the Run dialog from the XRC resources, shows it modally and turns its two fields into a
 * RunRequest; an empty optional stands both for a dialog that did not load and for one that was
 * cancelled.
 */
#include "run_dialog.h"

#include "device_path_box.h"
#include "menu_resources.h"
#include "virtual_list_control.h"

#include <wx/artprov.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/statbmp.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

namespace kinglet::monitor {

std::optional<shell::RunRequest>
ShowRunDialog(wxWindow* parent, const std::function<std::vector<std::u16string>()>& listPrograms) {
    // Comes before LoadDialog, which finds a dialog only among resources already loaded.
    InitMonitorResources();
    wxDialog dialog;
    if (!wxXmlResource::Get()->LoadDialog(&dialog, parent, "IDD_RUN")) {
        return std::nullopt;
    }
    auto* program = XRCCTRL(dialog, "IDC_PROGRAM_PATH", wxComboBox);
    auto* commandLine = XRCCTRL(dialog, "IDC_COMMAND_LINE", wxTextCtrl);
    if (auto* icon = XRCCTRL(dialog, "IDC_RUN_ICON", wxStaticBitmap)) {
        icon->SetBitmap(wxArtProvider::GetBitmap(wxART_EXECUTABLE_FILE, wxART_MESSAGE_BOX));
    }
    MakeDevicePathBox(dialog, *program, listPrograms);
    dialog.Fit();
    dialog.CentreOnParent();
    program->SetFocus();
    if (dialog.ShowModal() != wxID_OK) {
        return std::nullopt;
    }
    // The controls can still be read here: ending the modal loop hides the dialog, and its
    // destructor runs only on return.
    return shell::RunRequest{FromWx(program->GetValue()), FromWx(commandLine->GetValue())};
}

} // namespace kinglet::monitor
