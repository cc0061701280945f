/*
 * Binds two handlers that hold path by reference but copy listFiles, so the box must outlive their
 * use.
 */
#include "device_path_box.h"

#include "virtual_list_control.h"

namespace kinglet::monitor {

void MakeDevicePathBox(wxDialog& dialog, wxComboBox& path, const DeviceFileLister& listFiles) {
    path.Bind(wxEVT_COMBOBOX_DROPDOWN, [&path, listFiles](wxCommandEvent& event) {
        // An empty answer leaves the count at 0, so the next drop-down asks again.
        if (path.GetCount() == 0) {
            for (const auto& file : listFiles()) {
                path.Append(ToWx(file));
            }
        }
        event.Skip();
    });
    dialog.Bind(
        wxEVT_BUTTON,
        [&path](wxCommandEvent& event) {
            if (path.GetValue().IsEmpty()) {
                path.SetFocus();
                return;
            }
            // Skip lets the dialog's own OK handling close it.
            event.Skip();
        },
        wxID_OK);
}

} // namespace kinglet::monitor
