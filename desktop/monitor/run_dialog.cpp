#include "run_dialog.h"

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
    // The first drop-down asks the device; later ones reuse the list.
    program->Bind(wxEVT_COMBOBOX_DROPDOWN, [&](wxCommandEvent& event) {
        if (program->GetCount() == 0) {
            for (const auto& path : listPrograms()) {
                program->Append(ToWx(path));
            }
        }
        event.Skip();
    });
    // An empty path keeps the dialog open.
    dialog.Bind(
        wxEVT_BUTTON,
        [&](wxCommandEvent& event) {
            if (program->GetValue().IsEmpty()) {
                program->SetFocus();
                return;
            }
            event.Skip();
        },
        wxID_OK);
    dialog.Fit();
    dialog.CentreOnParent();
    program->SetFocus();
    if (dialog.ShowModal() != wxID_OK) {
        return std::nullopt;
    }
    return shell::RunRequest{FromWx(program->GetValue()), FromWx(commandLine->GetValue())};
}

} // namespace kinglet::monitor
