#pragma once

#include <functional>
#include <string>
#include <vector>
#include <wx/combobox.h>
#include <wx/dialog.h>

// The device-path box of the "Run" and "Load Module" dialogs: the device's
// files offered on the first drop-down (later ones reuse the list), and OK
// refused while the path is empty.
namespace kinglet::monitor {

using DeviceFileLister = std::function<std::vector<std::u16string>()>;

void MakeDevicePathBox(wxDialog& dialog, wxComboBox& path, const DeviceFileLister& listFiles);

} // namespace kinglet::monitor
