/*
 * Edits a SymbolPathsModel through two multi-line path boxes and a grid of path mappings. The
 * constructor fills the controls from the model, and after that the controls hold the edits. OK
 * writes everything back, while Browse writes back the two path texts so that the model can append
 * a folder to one of them. Because Browse changes the model before OK, a caller should take the
 * paths over only when the result is true.
 */
#include "symbol_paths_dialog.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/dirdlg.h>
#include <wx/grid.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace kinglet::monitor {

namespace {

// Empty rows below the mappings, for new ones.
constexpr int kBlankRows = 8;
constexpr int kListWidth = 560;

class SymbolPathsDialog : public wxDialog {
public:
    SymbolPathsDialog(wxWindow* parent, symbols::SymbolPathsModel& model)
        : wxDialog(parent, wxID_ANY, "Configure Symbols and Source Path", wxDefaultPosition,
                   wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
          m_model(model) {
        auto* top = new wxBoxSizer(wxVERTICAL);
        m_symbolPath = PathBox("Symbols Path:", model.symbolPath, top);
        m_sourcePath = PathBox("Source Path:", model.sourcePath, top);
        top->Add(new wxStaticText(this, wxID_ANY, "Source Path Mapping:"), 0, wxLEFT | wxRIGHT, 8);
        m_list = new wxGrid(this, wxID_ANY, wxDefaultPosition, wxSize(kListWidth, 200));
        // Three mappings, for example, give 3 + 8 = 11 rows.
        m_list->CreateGrid(int(model.rows.size()) + kBlankRows, 2, wxGrid::wxGridSelectRows);
        m_list->SetColLabelValue(0, "Original Path");
        m_list->SetColLabelValue(1, "Mapping Path");
        m_list->HideRowLabels();
        m_list->EnableGridLines(true);
        // Relies on HideRowLabels above, which makes the label width 0: (560 - 0) / 2 - 4 = 276
        // for each column, 552 together, which leaves 8 pixels of the list's width free.
        const int column = (kListWidth - m_list->GetRowLabelSize()) / 2 - 4;
        m_list->SetColSize(0, column);
        m_list->SetColSize(1, column);
        for (std::size_t row = 0; row < model.rows.size(); ++row) {
            m_list->SetCellValue(int(row), 0, wxString::FromUTF8(model.rows[row].original));
            m_list->SetCellValue(int(row), 1, wxString::FromUTF8(model.rows[row].mapped));
        }
        top->Add(m_list, 1, wxEXPAND | wxALL, 8);

        auto* buttons = new wxBoxSizer(wxHORIZONTAL);
        auto* browse = new wxButton(this, wxID_ANY, "Browse...");
        buttons->Add(browse);
        buttons->AddStretchSpacer();
        buttons->Add(new wxButton(this, wxID_OK, "OK"), 0, wxRIGHT, 4);
        buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"));
        top->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);
        SetSizerAndFit(top);

        // Enter and Escape reach the focused control; only the buttons and
        // the close box end the dialog.
        SetEscapeId(wxID_NONE);
        SetAffirmativeId(wxID_NONE);
        // With both special ids set to wxID_NONE, wxDialog no longer ends the modal loop for these
        // buttons, so each handler has to do it.
        Bind(
            wxEVT_BUTTON, [this](wxCommandEvent&) { Ok(); }, wxID_OK);
        // wxDialog turns its close box into a wxID_CANCEL button event, so that way out ends here
        // too.
        Bind(
            wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_CANCEL); }, wxID_CANCEL);
        browse->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Browse(); });
        // Pressing Browse can take the focus away from the box, so the model is told of each focus
        // change as it happens. Skip() passes the event on to the text control, which needs it for
        // its own focus handling.
        m_symbolPath->Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& event) {
            m_model.FocusPathBox(symbols::SymbolPathsModel::PathBox::Symbol);
            event.Skip();
        });
        m_sourcePath->Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& event) {
            m_model.FocusPathBox(symbols::SymbolPathsModel::PathBox::Source);
            event.Skip();
        });
        // Set after the handlers are bound, so that the first focus is reported to the model as
        // well.
        m_symbolPath->SetFocus();
    }

private:
    // Adds a label and a box to the sizer and returns the box. The dialog is the parent of both
    // and deletes them.
    wxTextCtrl* PathBox(const wxString& label, const std::string& text, wxSizer* sizer) {
        sizer->Add(new wxStaticText(this, wxID_ANY, label), 0, wxLEFT | wxRIGHT | wxTOP, 8);
        auto* box =
            new wxTextCtrl(this, wxID_ANY, wxString::FromUTF8(text), wxDefaultPosition,
                           wxSize(kListWidth, 60), wxTE_MULTILINE | wxTE_PROCESS_ENTER | wxVSCROLL);
        sizer->Add(box, 0, wxEXPAND | wxALL, 8);
        return box;
    }

    wxTextCtrl* Box(symbols::SymbolPathsModel::PathBox box) const {
        return box == symbols::SymbolPathsModel::PathBox::Symbol ? m_symbolPath : m_sourcePath;
    }

    // Leaves the mapping rows out; only Ok() collects those.
    void ReadPaths() {
        m_model.symbolPath = m_symbolPath->GetValue().utf8_string();
        m_model.sourcePath = m_sourcePath->GetValue().utf8_string();
    }

    void Browse() {
        wxDirDialog dialog(this, "Please choose a path:");
        if (dialog.ShowModal() != wxID_OK) {
            return;
        }
        // The folder is appended to the model's text, so what was typed must be in the model
        // first. Otherwise ChangeValue below would replace it with the older text.
        ReadPaths();
        // AppendFolder returns which of the two paths it changed, and only that box is rewritten,
        // focused and scrolled to its end.
        const auto changed = m_model.AppendFolder(dialog.GetPath().utf8_string());
        wxTextCtrl* box = Box(changed);
        box->ChangeValue(wxString::FromUTF8(changed == symbols::SymbolPathsModel::PathBox::Symbol
                                                ? m_model.symbolPath
                                                : m_model.sourcePath));
        box->SetFocus();
        box->SetInsertionPointEnd();
        box->ShowPosition(box->GetLastPosition());
    }

    void Ok() {
        // A cell still being edited keeps its text in the editor; without this call the last
        // mapping typed would be missing.
        m_list->SaveEditControlValue();
        m_model.rows.clear();
        // Copies every grid row, blank ones included: a dialog opened with 2 mappings gives back
        // 10 rows, so users of model.rows must expect empty pairs.
        for (int row = 0; row < m_list->GetNumberRows(); ++row) {
            m_model.rows.push_back({m_list->GetCellValue(row, 0).utf8_string(),
                                    m_list->GetCellValue(row, 1).utf8_string()});
        }
        ReadPaths();
        EndModal(wxID_OK);
    }

    // The caller's object, edited directly; it must outlive the dialog.
    symbols::SymbolPathsModel& m_model;
    wxTextCtrl* m_symbolPath = nullptr;
    wxTextCtrl* m_sourcePath = nullptr;
    wxGrid* m_list = nullptr;
};

} // namespace

bool RunSymbolPathsDialog(wxWindow* parent, symbols::SymbolPathsModel& model) {
    SymbolPathsDialog dialog(parent, model);
    dialog.CentreOnParent();
    return dialog.ShowModal() == wxID_OK;
}

} // namespace kinglet::monitor
