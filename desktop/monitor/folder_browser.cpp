/*
 * Builds a modal dialog on the stack around a directory-only tree, lets the caller's predicate
 * switch its OK button, and reads the tree's path once the dialog has ended with OK.
 */
#include "folder_browser.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/dirctrl.h>
#include <wx/sizer.h>

namespace kinglet::monitor {

std::optional<std::string> ChooseFolder(wxWindow* parent, const wxString& title,
                                        const std::function<bool(const std::string&)>& acceptable) {
    wxDialog dialog(parent, wxID_ANY, title, wxDefaultPosition, wxSize(420, 460),
                    wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    auto* folders = new wxGenericDirCtrl(&dialog, wxID_ANY, wxDirDialogDefaultFolderStr,
                                         wxDefaultPosition, wxDefaultSize, wxDIRCTRL_DIR_ONLY);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(folders, 1, wxEXPAND | wxALL, 6);
    top->Add(dialog.CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 6);
    dialog.SetSizer(top);
    auto* ok = dialog.FindWindow(wxID_OK);
    ok->Enable(false);
    // The lambda borrows the locals and the predicate by reference; ShowModal blocks until the
    // dialog ends, so they outlive the selections made in it.
    folders->Bind(wxEVT_DIRCTRL_SELECTIONCHANGED,
                  [&](wxTreeEvent&) { ok->Enable(acceptable(folders->GetPath().utf8_string())); });
    if (dialog.ShowModal() != wxID_OK) {
        return std::nullopt;
    }
    return folders->GetPath().utf8_string();
}

} // namespace kinglet::monitor
