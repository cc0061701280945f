#include "device_editor.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace kinglet::monitor {

DeviceEditor::DeviceEditor(wxWindow* parent, const platman::DeviceEntry& entry,
                           ProblemCheck problem)
    : wxDialog(parent, wxID_ANY, "Device"), m_problem(std::move(problem)), m_original(entry) {
    auto* grid = new wxFlexGridSizer(2, 6, 8);
    grid->AddGrowableCol(1);
    auto field = [&](const char* label, const std::string& value) {
        grid->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
        auto* text = new wxTextCtrl(this, wxID_ANY, wxString::FromUTF8(value));
        text->SetMinSize(wxSize(260, -1));
        grid->Add(text, 1, wxEXPAND);
        return text;
    };
    m_name = field("Name:", entry.name);
    grid->Add(new wxStaticText(this, wxID_ANY, "Kind:"), 0, wxALIGN_CENTER_VERTICAL);
    m_kind = new wxChoice(this, wxID_ANY);
    m_kind->Append("Built-in emulated device");
    m_kind->Append("Device at an address");
    m_kind->SetSelection(entry.kind == platman::DeviceEntry::Kind::Emulator ? 0 : 1);
    grid->Add(m_kind, 1, wxEXPAND);
    m_profile = field("Profile:", entry.profile);
    m_address = field("Address (host:port):", entry.address);
    m_token = field("Token file:", entry.tokenFile);
    m_status = new wxStaticText(this, wxID_ANY, "");
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(grid, 1, wxALL | wxEXPAND, 10);
    sizer->Add(m_status, 0, wxLEFT | wxRIGHT | wxEXPAND, 10);
    sizer->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxEXPAND, 10);
    SetSizerAndFit(sizer);
    Bind(wxEVT_BUTTON, &DeviceEditor::OnOk, this, wxID_OK);
}

platman::DeviceEntry DeviceEditor::Entry() const {
    platman::DeviceEntry entry = m_original; // what the dialog does not show stays
    entry.name = m_name->GetValue().utf8_string();
    entry.kind = m_kind->GetSelection() == 0 ? platman::DeviceEntry::Kind::Emulator
                                             : platman::DeviceEntry::Kind::Address;
    entry.profile = m_profile->GetValue().utf8_string();
    entry.address = m_address->GetValue().utf8_string();
    entry.tokenFile = m_token->GetValue().utf8_string();
    return entry;
}

void DeviceEditor::OnOk(wxCommandEvent& event) {
    const std::string problem = m_problem ? m_problem(Entry()) : std::string();
    if (problem.empty()) {
        event.Skip(); // the dialog's own OK closes it
        return;
    }
    m_status->SetLabel(wxString::FromUTF8(problem));
    Layout();
    GetSizer()->SetSizeHints(this);
}

std::optional<platman::DeviceEntry> EditDevice(wxWindow* parent, const platman::DeviceEntry& entry,
                                               DeviceEditor::ProblemCheck problem) {
    DeviceEditor dialog(parent, entry, std::move(problem));
    if (dialog.ShowModal() != wxID_OK) {
        return std::nullopt;
    }
    return dialog.Entry();
}

} // namespace kinglet::monitor
