// Pieces the two address dialogs share: the small icon buttons, the
// executable-module file dialog, the clipboard and the address combo.
#pragma once

#include <optional>
#include <string>
#include <vector>
#include <wx/artprov.h>
#include <wx/bmpbuttn.h>
#include <wx/combobox.h>

namespace kinglet::monitor {

// A small button showing an icon, with its tooltip.
wxBitmapButton* SmallIconButton(wxWindow* parent, const wxArtID& icon, const wxString& tooltip);

// "Select an executable module", starting at `start`; the chosen path.
std::optional<wxString> PickExecutableModule(wxWindow* parent, const wxString& start);

void CopyToClipboard(const wxString& text);

// The combo's list set to the model's (newest first), keeping its text.
void ShowAddressList(wxComboBox& combo, const std::vector<std::u16string>& list);

} // namespace kinglet::monitor
