#pragma once

#include "device_path_box.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>
#include <wx/window.h>

// The two small prompts of the list actions: "Input Text" (a caller's title
// and label over one edit field) and "Load Module" (a library on the device,
// offered from the device's own libraries on the first drop-down).
namespace kinglet::monitor {

// The text as typed; none when cancelled.
std::optional<std::u16string> ShowInputTextDialog(wxWindow* parent, const std::string& title,
                                                  const std::string& label);

// The module path; none when cancelled. An empty path keeps the dialog open.
std::optional<std::u16string> ShowLoadModuleDialog(wxWindow* parent,
                                                   const DeviceFileLister& listLibraries);

} // namespace kinglet::monitor
