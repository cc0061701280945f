#pragma once

#include <wx/window.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kinglet/document/document_ports.h"

// The "Run" dialog: a program on the device and its command line. The program
// list is fetched from the device when the drop-down first opens.
namespace kinglet::monitor {

// The device's own programs: every "*.exe" below "\" (empty when the search fails).
std::vector<std::u16string> DevicePrograms();

std::optional<shell::RunRequest> ShowRunDialog(
    wxWindow* parent,
    const std::function<std::vector<std::u16string>()>& listPrograms = DevicePrograms);

} // namespace kinglet::monitor
