/*
 * Runs two modal prompts that ask for one string each. Both build a dialog on the stack, add a
 * field, hand it to LayOut for the label and buttons, and wait in ShowModal. Cancelling gives
 * nullopt; OK gives the field's text as UTF-16, read while the dialog still exists.
 */
#include "text_prompt_dialogs.h"

#include "device_path_box.h"
#include "virtual_list_control.h"

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace kinglet::monitor {
namespace {

// A label above one field, then OK and Cancel.
void LayOut(wxDialog& dialog, const wxString& label, wxWindow* field) {
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(new wxStaticText(&dialog, wxID_ANY, label), 0, wxLEFT | wxRIGHT | wxTOP, 10);
    column->Add(field, 0, wxEXPAND | wxALL, 10);
    column->Add(dialog.CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 10);
    // SetSizerAndFit sizes the dialog to its contents, so it has to follow the adds, and centring
    // needs the final size.
    dialog.SetSizerAndFit(column);
    dialog.CentreOnParent();
}

} // namespace

std::optional<std::u16string> ShowInputTextDialog(wxWindow* parent, const std::string& title,
                                                  const std::string& label) {
    wxDialog dialog(parent, wxID_ANY, wxString::FromUTF8(title));
    auto* text =
        new wxTextCtrl(&dialog, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(260, -1));
    LayOut(dialog, wxString::FromUTF8(label.empty() ? "Input Text:" : label), text);
    text->SetFocus();
    if (dialog.ShowModal() != wxID_OK) {
        return std::nullopt;
    }
    // OK on an empty field returns an empty string, not nullopt, so a caller can tell it from
    // Cancel.
    return FromWx(text->GetValue());
}

std::optional<std::u16string> ShowLoadModuleDialog(wxWindow* parent,
                                                   const DeviceFileLister& listLibraries) {
    wxDialog dialog(parent, wxID_ANY, "Load Module");
    auto* path = new wxComboBox(&dialog, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                wxSize(320, -1), 0, nullptr, wxCB_DROPDOWN);
    LayOut(dialog, "Module Path:", path);
    MakeDevicePathBox(dialog, *path, listLibraries);
    path->SetFocus();
    if (dialog.ShowModal() != wxID_OK) {
        return std::nullopt;
    }
    return FromWx(path->GetValue());
}

} // namespace kinglet::monitor
