/*
 * Shows a tabbed sheet for choosing list columns. Each page pairs a check list with a CColumnPage
 * model: a click is copied into the model and enables the Apply button. The Apply and OK buttons
 * both run Apply on every page, while Cancel closes the sheet without that call.
 */
#include "select_columns_sheet.h"

#include "kinglet/lists/column_page.h"
#include "virtual_list_control.h"

#include <memory>
#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checklst.h>
#include <wx/panel.h>
#include <wx/propdlg.h>
#include <wx/sizer.h>

namespace kinglet::monitor {
namespace {

// One page: the list box mirrors the page model, which changes the kind.
class ColumnPagePanel : public wxPanel {
public:
    ColumnPagePanel(wxWindow* book, lists::CDeviceListKind& kind, wxWindow* applyButton)
        : wxPanel(book), m_page(kind), m_applyButton(applyButton) {
        // A check per column: a click on its box (or Space) toggles one entry
        // alone, which a multiple-selection list box does not do everywhere.
        m_list = new wxCheckListBox(this, wxID_ANY, wxDefaultPosition, wxSize(260, 300), 0, nullptr,
                                    wxLB_NEEDED_SB);
        // Rows are appended in entry order and the list is not sorted, so a row number doubles as
        // the id that IsSelected and SetSelected take.
        for (const auto& entry : m_page.Entries()) {
            m_list->Append(ToWx(entry));
        }
        ShowSelection();
        auto* reset = new wxButton(this, wxID_ANY, "Default Settings");
        auto* column = new wxBoxSizer(wxVERTICAL);
        column->Add(m_list, 1, wxEXPAND | wxALL, 6);
        column->Add(reset, 0, wxALIGN_LEFT | wxLEFT | wxRIGHT | wxBOTTOM, 6);
        SetSizer(column);
        m_list->Bind(wxEVT_CHECKLISTBOX, [this](wxCommandEvent&) { TakeSelection(); });
        // The defaults are set in the model, not in the boxes, so the boxes have to be redrawn
        // from it afterwards.
        reset->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
            m_page.DefaultSettings();
            ShowSelection();
            Changed();
        });
    }
    void Apply() { m_page.Apply(); }
    const std::u16string& Title() const { return m_page.Title(); }

private:
    // Copies model to boxes. Check() called from code sends no wxEVT_CHECKLISTBOX, so this does
    // not loop back into TakeSelection.
    void ShowSelection() {
        for (unsigned id = 0; id < m_list->GetCount(); ++id) {
            m_list->Check(id, m_page.IsSelected(static_cast<int>(id)));
        }
    }
    // Copies boxes to model, writing only the rows that differ. If the model has rows 0 and 2
    // selected and the user checks row 1, SetSelected runs once, for row 1.
    void TakeSelection() {
        for (unsigned id = 0; id < m_list->GetCount(); ++id) {
            const bool selected = m_list->IsChecked(id);
            if (selected != m_page.IsSelected(static_cast<int>(id))) {
                m_page.SetSelected(static_cast<int>(id), selected);
            }
        }
        Changed();
    }
    void Changed() {
        if (m_applyButton != nullptr) {
            m_applyButton->Enable();
        }
    }

    lists::CColumnPage m_page;
    wxCheckListBox* m_list;
    // Owned by the sheet; null if the sheet has no Apply button, which Changed allows for.
    wxWindow* m_applyButton;
};

} // namespace

void ShowSelectColumnsSheet(wxWindow* owner, const std::vector<lists::CDeviceListKind*>& kinds) {
    wxPropertySheetDialog sheet(owner, wxID_ANY, "Select Columns");
    sheet.CreateButtons(wxOK | wxCANCEL | wxAPPLY);
    wxWindow* apply = sheet.FindWindow(wxID_APPLY);
    if (apply != nullptr) {
        apply->Disable();
    }
    // The book owns the pages as its child windows; these pointers are good only while the sheet
    // exists.
    std::vector<ColumnPagePanel*> pages;
    for (lists::CDeviceListKind* kind : kinds) {
        auto* page = new ColumnPagePanel(sheet.GetBookCtrl(), *kind, apply);
        // The list of pages is empty only for the first kind, so the first page is the one
        // selected on opening.
        sheet.GetBookCtrl()->AddPage(page, ToWx(page->Title()), pages.empty());
        pages.push_back(page);
    }
    const auto applyAll = [&] {
        for (ColumnPagePanel* page : pages) {
            page->Apply();
        }
        if (apply != nullptr) {
            apply->Disable();
        }
    };
    sheet.Bind(
        wxEVT_BUTTON, [&](wxCommandEvent&) { applyAll(); }, wxID_APPLY);
    sheet.LayoutDialog();
    // OK has no handler of its own here: it closes the sheet, and the pages, which live as long as
    // the sheet object, are applied afterwards.
    if (sheet.ShowModal() == wxID_OK) {
        applyAll();
    }
}

} // namespace kinglet::monitor
