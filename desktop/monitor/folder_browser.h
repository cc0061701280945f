// A folder browser whose OK button follows a check of the selected folder.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <wx/window.h>

namespace kinglet::monitor {

// OK starts disabled; at each selection change it is enabled exactly when
// `acceptable` holds for the selected folder (UTF-8 path). The chosen
// folder, or none when cancelled.
std::optional<std::string> ChooseFolder(wxWindow* parent, const wxString& title,
                                        const std::function<bool(const std::string&)>& acceptable);

} // namespace kinglet::monitor
