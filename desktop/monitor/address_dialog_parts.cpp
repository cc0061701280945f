/*
 * Builds the icon buttons, asks for a module path, copies text and refills the address combo for
 * the address dialogs.
 */
#include "address_dialog_parts.h"

#include "virtual_list_control.h"

#include <wx/clipbrd.h>
#include <wx/filedlg.h>
#include <wx/filename.h>

namespace kinglet::monitor {

wxBitmapButton* SmallIconButton(wxWindow* parent, const wxArtID& icon, const wxString& tooltip) {
    auto* button =
        new wxBitmapButton(parent, wxID_ANY, wxArtProvider::GetBitmap(icon, wxART_BUTTON));
    button->SetToolTip(tooltip);
    return button;
}

std::optional<wxString> PickExecutableModule(wxWindow* parent, const wxString& start) {
    // The start path is split so that the dialog opens in its folder with its file name filled in.
    const wxFileName startAt(start);
    wxFileDialog dialog(parent, "Select an executable module", startAt.GetPath(),
                        startAt.GetFullName(),
                        "Excutable Files (*.dll; *.exe)|*.dll;*.exe|All Files (*.*)|*",
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK) {
        return std::nullopt;
    }
    return dialog.GetPath();
}

void CopyToClipboard(const wxString& text) {
    if (wxTheClipboard->Open()) {
        // The clipboard takes ownership of the data object, so it must not be deleted here.
        wxTheClipboard->SetData(new wxTextDataObject(text));
        wxTheClipboard->Close();
    }
}

void ShowAddressList(wxComboBox& combo, const std::vector<std::u16string>& list) {
    // Clear also drops the typed text, so it is saved and put back. ChangeValue does that without
    // sending a text event.
    const wxString text = combo.GetValue();
    combo.Clear();
    for (const auto& address : list) {
        combo.Append(ToWx(address));
    }
    combo.ChangeValue(text);
}

} // namespace kinglet::monitor
