/*
 * Shows two driver lists, loaded and available, each beside a table of the selected driver's
 * values, and passes Activate and Deactivate to a DriversModel. Refresh updates the model and
 * refills both lists, whose row numbers then serve as indexes into Loaded() and Available().
 * Picking a loaded driver also picks its counterpart in the available list, but not the reverse.
 * Refresh and both selection handlers end in UpdateButtons, which sets the two buttons from the
 * current rows.
 */
#include "drivers_dialog.h"

#include "kinglet/drivers/drivers_model.h"
#include "kinglet/drivers/link_driver_requests.h"
#include "kinglet/link/message_port.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

namespace kinglet::monitor {

namespace {

namespace dr = kinglet::drivers;

// Lets the model ask a yes/no question without handling windows itself; any result other than
// wxYES counts as no.
class MessageBoxQuestions final : public dr::IQuestionPort {
public:
    explicit MessageBoxQuestions(wxWindow* parent) : m_parent(parent) {}
    bool AskYesNo(const std::string& question) override {
        return wxMessageBox(wxString::FromUTF8(question), link::kApplicationName,
                            wxYES_NO | wxICON_QUESTION, m_parent) == wxYES;
    }

private:
    wxWindow* m_parent;
};

// One group: the list box of drivers and the report of the selected one's values.
struct DriverGroup {
    wxListBox* drivers;
    wxListCtrl* values;
};

class DriversDialog final : public wxDialog {
public:
    explicit DriversDialog(wxWindow* parent)
        : wxDialog(parent, wxID_ANY, "Drivers Information", wxDefaultPosition, wxDefaultSize,
                   wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
          m_questions(this), m_model(m_requests, m_questions) {
        auto* column = new wxBoxSizer(wxVERTICAL);
        m_loaded = AddGroup(column, "Active Drivers");
        m_available = AddGroup(column, "All Available Drivers");
        auto* buttons = new wxBoxSizer(wxHORIZONTAL);
        m_activate = new wxButton(this, wxID_ANY, "Activate");
        m_deactivate = new wxButton(this, wxID_ANY, "Deactive");
        auto* refresh = new wxButton(this, wxID_ANY, "Refresh");
        buttons->Add(m_activate, 0, wxRIGHT, 6);
        buttons->Add(m_deactivate, 0, wxRIGHT, 6);
        buttons->Add(refresh, 0, wxRIGHT, 6);
        buttons->AddStretchSpacer();
        buttons->Add(new wxButton(this, wxID_OK, "OK"));
        column->Add(buttons, 0, wxEXPAND | wxALL, 8);
        SetSizerAndFit(column);

        m_loaded.drivers->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { ShowLoaded(); });
        m_available.drivers->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { ShowAvailable(); });
        // Activate works on the available list, Deactivate on the loaded one; without a selection
        // there, the click does nothing.
        m_activate->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
            if (const auto index = Selection(m_available)) {
                m_model.Activate(*index);
            }
        });
        m_deactivate->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
            if (const auto index = Selection(m_loaded)) {
                m_model.Deactivate(*index);
            }
        });
        refresh->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Refresh(); });
        // Runs last because it fills the lists and sets the buttons, which must all exist by then.
        Refresh();
    }

private:
    DriverGroup AddGroup(wxSizer* column, const char* caption) {
        auto* group = new wxStaticBoxSizer(wxHORIZONTAL, this, caption);
        wxWindow* box = group->GetStaticBox();
        DriverGroup made{new wxListBox(box, wxID_ANY, wxDefaultPosition, wxSize(260, 150), 0,
                                       nullptr, wxLB_SINGLE | wxLB_HSCROLL),
                         new wxListCtrl(box, wxID_ANY, wxDefaultPosition, wxSize(320, 150),
                                        wxLC_REPORT | wxLC_SINGLE_SEL | wxLC_HRULES | wxLC_VRULES)};
        // Splits the table evenly after setting aside 4 pixels: a client width of 304 gives two
        // columns of 150.
        const int width = (made.values->GetClientSize().x - 4) / 2;
        made.values->AppendColumn("Name", wxLIST_FORMAT_LEFT, width);
        made.values->AppendColumn("Value", wxLIST_FORMAT_LEFT, width);
        group->Add(made.drivers, 0, wxEXPAND | wxALL, 4);
        group->Add(made.values, 1, wxEXPAND | wxALL, 4);
        column->Add(group, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 8);
        return made;
    }

    // The model keeps the entries in the order the list box shows them.
    static std::optional<std::size_t> Selection(const DriverGroup& group) {
        const int selected = group.drivers->GetSelection();
        // The -1 of wxNOT_FOUND becomes an empty optional, so it can never be used as an index
        // into the model's entries.
        return selected == wxNOT_FOUND
                   ? std::nullopt
                   : std::optional<std::size_t>(static_cast<std::size_t>(selected));
    }

    void Refresh() {
        m_model.Refresh();
        Fill(m_loaded, m_model.Loaded());
        Fill(m_available, m_model.Available());
        // Refilling clears the selections, so this disables both buttons until a row is picked
        // again.
        UpdateButtons();
    }

    static void Fill(DriverGroup& group, const std::vector<dr::DriverEntry>& entries) {
        group.drivers->Clear();
        // The values belonged to a selection that Clear has just dropped.
        group.values->DeleteAllItems();
        for (const dr::DriverEntry& entry : entries) {
            group.drivers->Append(wxString::FromUTF8(entry.text));
        }
    }

    static void ShowValues(DriverGroup& group, const dr::DriverEntry& entry) {
        group.values->DeleteAllItems();
        for (const auto& [name, value] : dr::DriversModel::ValueRowsOf(entry)) {
            // InsertItem fills column 0 and returns the row's index, which SetItem needs to put
            // the value in column 1.
            const long item =
                group.values->InsertItem(group.values->GetItemCount(), wxString::FromUTF8(name));
            group.values->SetItem(item, 1, wxString::FromUTF8(value));
        }
    }

    void ShowLoaded() {
        if (const auto index = Selection(m_loaded)) {
            ShowValues(m_loaded, m_model.Loaded()[*index]);
            if (const auto offered = m_model.AvailableOfLoaded(*index)) {
                // SetSelection sends no wxEVT_LISTBOX, so ShowAvailable is called by hand to show
                // the counterpart's values. With no counterpart, the available list keeps its
                // selection.
                m_available.drivers->SetSelection(static_cast<int>(*offered));
                ShowAvailable();
            }
        }
        UpdateButtons();
    }

    void ShowAvailable() {
        if (const auto index = Selection(m_available)) {
            ShowValues(m_available, m_model.Available()[*index]);
        }
        UpdateButtons();
    }

    // A button that would do nothing for the selection is disabled.
    void UpdateButtons() {
        const auto available = Selection(m_available);
        const auto loaded = Selection(m_loaded);
        // The && tests for a selection first, so the optional is dereferenced only when it holds
        // an index.
        m_activate->Enable(available && m_model.CanActivate(*available));
        m_deactivate->Enable(loaded && m_model.CanDeactivate(*loaded));
    }

    // The order of these members matters: m_model is built from m_requests and m_questions, and
    // members are constructed in declaration order and destroyed in reverse, so both exist for as
    // long as m_model does.
    dr::LinkDriverRequests m_requests;
    MessageBoxQuestions m_questions;
    dr::DriversModel m_model;
    DriverGroup m_loaded{};
    DriverGroup m_available{};
    wxButton* m_activate = nullptr;
    wxButton* m_deactivate = nullptr;
};

} // namespace

void ShowDriversDialog(wxWindow* parent) {
    // The constructor does the first refresh, so the lists are filled before the dialog appears.
    DriversDialog dialog(parent);
    dialog.CentreOnParent();
    dialog.ShowModal();
}

} // namespace kinglet::monitor
