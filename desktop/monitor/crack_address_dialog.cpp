/*
 * Shows two modal dialogs over address models: one cracks an address into module, source file and
 * line, the other finds the module that holds an address. The controls are only a view: a button
 * handler copies their text into the model, runs one model operation and writes the results back.
 * The device is reached through query objects that the caller supplies and that the dialogs hold
 * by reference.
 */
#include "crack_address_dialog.h"

#include "address_dialog_parts.h"
#include "source_pane.h"
#include "virtual_list_control.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace kinglet::monitor {

namespace {

// Parse, PickModule and Crack share one model and begin by reading the controls, so text typed
// since the last action is taken into account. Each ends by refreshing the controls from the
// model.
class CrackAddressDialog : public wxDialog {
public:
    CrackAddressDialog(wxWindow* parent, const symbols::CrackSettings& settings,
                       const symbols::DeviceModuleQuery& moduleAt)
        : wxDialog(parent, wxID_ANY, "Crack Address", wxDefaultPosition, wxDefaultSize,
                   wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
          m_model(settings), m_moduleAt(moduleAt) {
        auto* top = new wxBoxSizer(wxVERTICAL);
        auto* group = new wxStaticBoxSizer(wxVERTICAL, this, "Address");
        // Controls inside the group are children of the static box rather than of the dialog, as
        // wxWidgets recommends for static box sizers.
        auto* box = group->GetStaticBox();
        auto* addressRow = new wxBoxSizer(wxHORIZONTAL);
        addressRow->Add(new wxStaticText(box, wxID_ANY, "Cracking Address:"), 0,
                        wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
        m_address = new wxComboBox(box, wxID_ANY, "", wxDefaultPosition, wxSize(180, -1));
        addressRow->Add(m_address, 1, wxALIGN_CENTER_VERTICAL);
        auto* parse = SmallIconButton(box, wxART_GO_DOWN, "Parse address from target device");
        addressRow->Add(parse, 0, wxLEFT, 4);
        m_fixedBase = new wxCheckBox(box, wxID_ANY, "Fixed base addr:");
        addressRow->Add(m_fixedBase, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 12);
        m_base = new wxTextCtrl(box, wxID_ANY, "", wxDefaultPosition, wxSize(110, -1));
        addressRow->Add(m_base, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 4);
        group->Add(addressRow, 0, wxEXPAND | wxALL, 4);
        top->Add(group, 0, wxEXPAND | wxALL, 6);

        auto* moduleRow = new wxBoxSizer(wxHORIZONTAL);
        m_modulePath = new wxTextCtrl(this, wxID_ANY);
        moduleRow->Add(m_modulePath, 1, wxALIGN_CENTER_VERTICAL);
        auto* pick = SmallIconButton(this, wxART_FILE_OPEN, "Specify the module file path");
        moduleRow->Add(pick, 0, wxLEFT, 4);
        top->Add(moduleRow, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 6);

        auto* sourceRow = new wxBoxSizer(wxHORIZONTAL);
        auto* copySource = SmallIconButton(this, wxART_COPY, "Copy source path to clipboard");
        sourceRow->Add(copySource, 0, wxRIGHT, 4);
        // The field is editable, and what the user types here is read back into the model before
        // the next action.
        m_sourcePath = new wxTextCtrl(this, wxID_ANY);
        sourceRow->Add(m_sourcePath, 1, wxALIGN_CENTER_VERTICAL);
        // This button has no action of its own yet: it is shown disabled.
        auto* pickSource = SmallIconButton(this, wxART_FILE_OPEN, "Specify the source file path");
        pickSource->Enable(false);
        sourceRow->Add(pickSource, 0, wxLEFT, 4);
        top->Add(sourceRow, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 6);

        auto* locationRow = new wxBoxSizer(wxHORIZONTAL);
        auto* copyFunction = SmallIconButton(this, wxART_COPY, "Copy function name to clipboard");
        locationRow->Add(copyFunction, 0, wxRIGHT, 4);
        // Without auto-resize the label keeps the width the sizer gives it, so the highlight bar
        // spans the row even when the text is short or empty.
        m_location = new wxStaticText(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                                      wxST_NO_AUTORESIZE);
        m_location->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT));
        m_location->SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT));
        locationRow->Add(m_location, 1, wxALIGN_CENTER_VERTICAL);
        auto* reveal = SmallIconButton(this, wxART_FIND, "Reveal source file");
        locationRow->Add(reveal, 0, wxLEFT, 4);
        top->Add(locationRow, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 6);

        m_pane = CreateSourcePane(this, GetFont(), wxSize(640, 300));
        // The pane is the only row with a vertical proportion, so it takes up the extra height
        // when the dialog is enlarged.
        top->Add(m_pane, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 6);
        auto* bottom = new wxBoxSizer(wxHORIZONTAL);
        m_status = new wxStaticText(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                                    wxST_NO_AUTORESIZE);
        bottom->Add(m_status, 1, wxALIGN_CENTER_VERTICAL);
        // The wxID_CANCEL id lets wxDialog end the modal loop by itself, for this button and for
        // Escape, so no handler is bound.
        bottom->Add(new wxButton(this, wxID_CANCEL, "&Close"), 0);
        top->Add(bottom, 0, wxEXPAND | wxALL, 6);
        SetSizerAndFit(top);

        parse->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Parse(); });
        pick->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { PickModule(); });
        reveal->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Crack(); });
        // Copies what the field shows at the moment of the click, including edits the model has
        // not read yet.
        copySource->Bind(wxEVT_BUTTON,
                         [this](wxCommandEvent&) { CopyToClipboard(m_sourcePath->GetValue()); });
        copyFunction->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
            // The function name comes from the model, because the label shows the model's separate
            // location text.
            CopyToClipboard(wxString::FromUTF8(m_model.functionName));
        });
        m_address->SetFocus();
    }

private:
    // Values from the controls into the model, and back.
    void ReadControls() {
        // Both paths cross into the model as UTF-8, and RefreshControls decodes them the same way;
        // the address and base go through FromWx and ToWx instead.
        m_model.addressText = FromWx(m_address->GetValue());
        m_model.baseText = FromWx(m_base->GetValue());
        m_model.fixedBase = m_fixedBase->GetValue();
        m_model.modulePath = m_modulePath->GetValue().utf8_string();
        m_model.sourcePath = m_sourcePath->GetValue().utf8_string();
    }

    void RefreshControls() {
        ShowAddressList(*m_address, m_model.addressList);
        // ChangeValue sets the text without sending a text event, unlike SetValue.
        m_base->ChangeValue(ToWx(m_model.baseText));
        m_modulePath->ChangeValue(wxString::FromUTF8(m_model.modulePath));
        m_sourcePath->ChangeValue(wxString::FromUTF8(m_model.sourcePath));
        m_location->SetLabel(wxString::FromUTF8(m_model.locationText));
        const wxString status = wxString::FromUTF8(m_model.Status());
        // The label is set only when the text differs, which avoids needless redrawing.
        if (m_status->GetLabel() != status) {
            m_status->SetLabel(status);
        }
    }

    // Resolves the address through the device query. When the model reports that it needs a module
    // file, the file picker opens straight away as a second step.
    void Parse() {
        ReadControls();
        if (m_model.Parse(m_moduleAt) == symbols::CrackAddressModel::ParseOutcome::PickModule) {
            // The controls must be refreshed before PickModule, which starts by reading them:
            // otherwise the old text would overwrite what Parse has just put into the model.
            RefreshControls();
            PickModule();
            return;
        }
        RefreshControls();
    }

    void PickModule() {
        ReadControls();
        // If the user cancels the picker, the model keeps the values just read and the refresh
        // shows them again.
        if (auto chosen = PickExecutableModule(this, wxString::FromUTF8(m_model.modulePath))) {
            m_model.PickModule(chosen->utf8_string());
        }
        RefreshControls();
    }

    void Crack() {
        // Clearing comes first, so a crack that yields no highlight does not leave the previous
        // source on show.
        ClearPane(*m_pane);
        ReadControls();
        m_model.Crack();
        // The source text is shown only together with a line to mark.
        if (m_model.hasHighlight) {
            ShowLineInPane(*m_pane, true, m_model.sourceText, m_model.highlight);
        }
        RefreshControls();
    }

    symbols::CrackAddressModel m_model;
    // Held by reference, so the query must outlive the dialog. RunCrackAddressDialog ensures this,
    // as the dialog lives only within that call.
    const symbols::DeviceModuleQuery& m_moduleAt;
    // The control pointers don't own anything: wxWidgets deletes child windows together with their
    // parent.
    wxComboBox* m_address = nullptr;
    wxCheckBox* m_fixedBase = nullptr;
    wxTextCtrl* m_base = nullptr;
    wxTextCtrl* m_modulePath = nullptr;
    wxTextCtrl* m_sourcePath = nullptr;
    wxStaticText* m_location = nullptr;
    wxStyledTextCtrl* m_pane = nullptr;
    wxStaticText* m_status = nullptr;
};

// Finds the module for an address and shows its base, offset and name. The "Manually" box decides
// whether the user may enter or locate the module name instead.
class FindModuleDialog : public wxDialog {
public:
    FindModuleDialog(wxWindow* parent, const symbols::DeviceModuleNameQuery& moduleNameAt)
        : wxDialog(parent, wxID_ANY, "Find Module"), m_moduleNameAt(moduleNameAt) {
        auto* grid = new wxFlexGridSizer(2, 6, 8);
        // Only the column with the fields grows; the labels keep their width.
        grid->AddGrowableCol(1);
        m_address = new wxComboBox(this, wxID_ANY, "", wxDefaultPosition, wxSize(220, -1));
        m_base = new wxTextCtrl(this, wxID_ANY);
        m_offset =
            new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
        m_moduleName = new wxTextCtrl(this, wxID_ANY);
        // Pairs each label with its control, so the loop fills the two-column grid row by row in
        // this order.
        const std::pair<const char*, wxWindow*> rows[] = {{"Address:", m_address},
                                                          {"Base:", m_base},
                                                          {"Offset:", m_offset},
                                                          {"Module Name:", m_moduleName}};
        for (const auto& [label, control] : rows) {
            grid->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
            grid->Add(control, 1, wxEXPAND);
        }
        m_manually = new wxCheckBox(this, wxID_ANY, "Manually");
        auto* find = new wxButton(this, wxID_ANY, "Find");
        m_locate = new wxButton(this, wxID_ANY, "Locate...");
        auto* buttons = new wxBoxSizer(wxHORIZONTAL);
        buttons->Add(m_manually, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 12);
        buttons->AddStretchSpacer();
        buttons->Add(find, 0, wxRIGHT, 4);
        buttons->Add(m_locate, 0, wxRIGHT, 4);
        buttons->Add(new wxButton(this, wxID_CANCEL, "&Close"));
        auto* top = new wxBoxSizer(wxVERTICAL);
        top->Add(grid, 1, wxEXPAND | wxALL, 8);
        top->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);
        SetSizerAndFit(top);
        // Makes Enter in the dialog start the search.
        find->SetDefault();

        find->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Find(); });
        m_locate->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Locate(); });
        m_manually->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { ApplyManually(); });
        // Called once by hand, since no checkbox event arrives before the first click. The box
        // starts unticked, so the name field and the Locate button start disabled.
        ApplyManually();
        m_address->SetFocus();
    }

private:
    // Keeps the model's flag and the two dependent controls in step with the checkbox, which is
    // why Find doesn't read the box again.
    void ApplyManually() {
        m_model.manually = m_manually->GetValue();
        m_locate->Enable(m_model.manually);
        m_moduleName->Enable(m_model.manually);
    }

    void Find() {
        m_model.addressText = FromWx(m_address->GetValue());
        m_model.baseText = FromWx(m_base->GetValue());
        m_model.moduleName = FromWx(m_moduleName->GetValue());
        // On failure the controls are left as they are, so the user's input remains, along with
        // any results of an earlier search.
        if (!m_model.Find(m_moduleNameAt)) {
            return;
        }
        ShowAddressList(*m_address, m_model.addressList);
        m_base->ChangeValue(ToWx(m_model.baseText));
        m_offset->ChangeValue(ToWx(m_model.offsetText));
        m_moduleName->ChangeValue(ToWx(m_model.moduleName));
    }

    // Changes only the text field; the chosen path reaches the model when Find next reads the
    // controls. A cancelled picker leaves the name alone.
    void Locate() {
        if (auto chosen = PickExecutableModule(this, m_moduleName->GetValue())) {
            m_moduleName->ChangeValue(*chosen);
        }
    }

    symbols::FindModuleModel m_model;
    const symbols::DeviceModuleNameQuery& m_moduleNameAt;
    wxComboBox* m_address = nullptr;
    wxTextCtrl* m_base = nullptr;
    wxTextCtrl* m_offset = nullptr;
    wxTextCtrl* m_moduleName = nullptr;
    wxCheckBox* m_manually = nullptr;
    wxButton* m_locate = nullptr;
};

} // namespace

void RunCrackAddressDialog(wxWindow* parent, const symbols::CrackSettings& settings,
                           const symbols::DeviceModuleQuery& moduleAt) {
    // The dialog can live on the stack because ShowModal returns only after it is closed. Its
    // result is not used, since closing is the only way out.
    CrackAddressDialog dialog(parent, settings, moduleAt);
    dialog.CentreOnParent();
    dialog.ShowModal();
}

void RunFindModuleDialog(wxWindow* parent, const symbols::DeviceModuleNameQuery& moduleNameAt) {
    FindModuleDialog dialog(parent, moduleNameAt);
    dialog.CentreOnParent();
    dialog.ShowModal();
}

} // namespace kinglet::monitor
