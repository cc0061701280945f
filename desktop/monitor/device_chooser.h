#pragma once

#include "kinglet/platman/device_store.h"

#include <optional>
#include <string>
#include <vector>
#include <wx/dialog.h>

class wxListBox;
class wxStaticText;

// The Platform Manager's device chooser: every device the store offers (its
// own and the built-in ones), each described whole, in a dialog that can be
// resized. The list has the focus when the dialog opens.
namespace kinglet::monitor {

// One line of a device list: the name, what kind of device it is and where.
std::string DescribeDevice(const platman::DeviceEntry& entry);

// Makes the list as wide as its widest line, within the screen, and at least
// `minHeight` high.
void WidenToItems(wxListBox& list, int minHeight);

class DeviceChooser : public wxDialog {
public:
    // The store must offer at least one device.
    DeviceChooser(wxWindow* parent, const platman::DeviceStore& store);

    wxListBox* List() const { return m_list; }
    // The line saying that the store names no device; null when it names one.
    wxStaticText* Note() const { return m_note; }
    // The selected device's name, if any.
    std::optional<std::string> Chosen() const;

private:
    std::vector<platman::DeviceEntry> m_offered;
    wxListBox* m_list = nullptr;
    wxStaticText* m_note = nullptr;
};

// Lets the user pick a device the store offers; nothing when cancelled. When
// it offers none, says so and gives nothing.
std::optional<std::string> ChooseDevice(wxWindow* parent, const platman::DeviceStore& store);

} // namespace kinglet::monitor
