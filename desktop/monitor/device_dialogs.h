#pragma once

#include "kinglet/link/platman_factory.h"
#include "kinglet/platman/device_store.h"

#include <optional>
#include <string>
#include <wx/window.h>

// The Platform Manager's two dialogs: choosing the device to connect to and
// editing the device store.
namespace kinglet::monitor {

// One line of the device list: the name, what kind of device it is and where.
std::string DescribeDevice(const platman::DeviceEntry& entry);

// Lets the user pick a device of the store; nothing when cancelled or empty.
std::optional<std::string> ChooseDevice(wxWindow* parent, const platman::DeviceStore& store);

// Edits the store in place (add, edit, remove); false when cancelled.
bool ConfigureDevices(wxWindow* parent, platman::DeviceStore& store);

// Loads the device store the factory's Platform Manager uses, creating it
// with the built-in devices when it does not exist yet.
bool LoadDeviceStore(link::PlatmanFactory& factory, platman::DeviceStore& store);

} // namespace kinglet::monitor
