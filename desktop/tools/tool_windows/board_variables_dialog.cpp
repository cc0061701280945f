/*
 * Asks for a serial number and a token in a modal dialog that lives on the stack, and returns them
 * only when OK is pressed. The serial number is read from its box afterwards, while the token
 * comes back through a validator bound to a local variable.
 */
#include "board_variables_dialog.h"

#include <algorithm>
#include <cstdint>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valnum.h>

namespace kinglet::tools {

std::optional<BoardVariableEdit> AskBoardVariableEdit(wxWindow* parent,
                                                      const BoardVariableEdit& shown) {
    wxDialog dialog(parent, wxID_ANY, "Dialog");
    auto* serial = new wxTextCtrl(&dialog, wxID_ANY, wxString::FromUTF8(shown.serialNumber),
                                  wxDefaultPosition, wxSize(240, -1));
    serial->SetName("serial");
    unsigned long token = shown.token;
    wxIntegerValidator<unsigned long> tokenRule(&token);
    // On OK wxWidgets runs the validator, which checks the range and writes the number into
    // `token`; the result is therefore not read from tokenBox.
    tokenRule.SetRange(0, UINT32_MAX);
    auto* tokenBox = new wxTextCtrl(&dialog, wxID_ANY, wxString::Format("%lu", token),
                                    wxDefaultPosition, wxSize(240, -1), 0, tokenRule);
    tokenBox->SetName("token");
    auto* grid = new wxFlexGridSizer(2, 6, 8);
    grid->Add(new wxStaticText(&dialog, wxID_ANY, "Serial Number:"), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(serial, 1, wxEXPAND);
    grid->Add(new wxStaticText(&dialog, wxID_ANY, "Token:"), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(tokenBox, 1, wxEXPAND);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(grid, 1, wxALL | wxEXPAND, 10);
    sizer->Add(dialog.CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxEXPAND, 10);
    dialog.SetSizerAndFit(sizer);
    serial->SetFocus();
    if (dialog.ShowModal() != wxID_OK) {
        return std::nullopt;
    }
    // unsigned long can be 64 bits wide, so the value is held to UINT32_MAX before the cast could
    // drop high bits.
    return BoardVariableEdit{serial->GetValue().utf8_string(),
                             static_cast<uint32_t>(std::min<unsigned long>(token, UINT32_MAX))};
}

} // namespace kinglet::tools
