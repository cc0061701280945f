#pragma once

#include "device_chooser.h"
#include "kinglet/link/platman_factory.h"
#include "kinglet/platman/device_store.h"

#include <wx/window.h>

// The Platform Manager's dialog that edits the device store, and the loading
// of the store that it and the device chooser (device_chooser.h) show.
namespace kinglet::monitor {

// Edits the store in place (add, edit, remove); false when cancelled.
bool ConfigureDevices(wxWindow* parent, platman::DeviceStore& store);

// Loads the device store the factory's Platform Manager uses, with the
// built-in devices it offers; a store that cannot be read says why.
bool LoadDeviceStore(wxWindow* parent, link::PlatmanFactory& factory, platman::DeviceStore& store);

} // namespace kinglet::monitor
