/*
 * Builds a resizable two-column list from the caller's texts and rows, runs it modally and returns
 * once it is closed. Texts and rows arrive as UTF-8 and are converted on the way into the
 * controls. The columns are fitted once after layout and again on each resize of the list.
 */
#include "name_value_dialog.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>

namespace kinglet::tools {

namespace {

// Each column half of the list's width less 4 pixels.
void FitColumns(wxListCtrl& list) {
    // A client width of 460 gives two columns of 226.
    const int width = list.GetClientSize().GetWidth() / 2 - 4;
    list.SetColumnWidth(0, width);
    list.SetColumnWidth(1, width);
}

} // namespace

void ShowNameValueDialog(wxWindow* parent, const NameValueDialogTexts& texts,
                         const NameValueRows& rows) {
    wxDialog dialog(parent, wxID_ANY, wxString::FromUTF8(texts.title), wxDefaultPosition,
                    wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    auto* list = new wxListCtrl(&dialog, wxID_ANY, wxDefaultPosition, wxSize(460, 480),
                                wxLC_REPORT | wxLC_HRULES | wxLC_VRULES | wxLC_SINGLE_SEL);
    list->SetName("rows");
    list->AppendColumn(wxString::FromUTF8(texts.firstColumn));
    list->AppendColumn(wxString::FromUTF8(texts.secondColumn));
    for (const auto& row : rows) {
        // InsertItem returns the new row's index, which the second column's text needs.
        const long item = list->InsertItem(list->GetItemCount(), wxString::FromUTF8(row.name));
        list->SetItem(item, 1, wxString::FromUTF8(row.value));
    }
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(list, 1, wxALL | wxEXPAND, 8);
    auto* close = new wxButton(&dialog, wxID_CANCEL, wxString::FromUTF8(texts.closeLabel));
    close->SetDefault();
    sizer->Add(close, 0, wxALL | wxALIGN_RIGHT, 8);
    dialog.SetSizerAndFit(sizer);
    dialog.SetEscapeId(wxID_CANCEL);
    // Fitted after the sizer has laid the list out, since the layout may change its width.
    FitColumns(*list);
    list->SetFocus();
    list->Bind(wxEVT_SIZE, [list](wxSizeEvent& event) {
        // Skip lets the list's own size handling run as well.
        event.Skip();
        FitColumns(*list);
    });
    dialog.ShowModal();
}

} // namespace kinglet::tools
