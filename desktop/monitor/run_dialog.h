#pragma once

#include "kinglet/document/document_ports.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>
#include <wx/window.h>

// The "Run" dialog: a program on the device and its command line. The program
// list comes from listPrograms when the drop-down first opens.
namespace kinglet::monitor {

std::optional<shell::RunRequest>
ShowRunDialog(wxWindow* parent, const std::function<std::vector<std::u16string>()>& listPrograms);

} // namespace kinglet::monitor
