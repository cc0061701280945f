// The modal "Crack Address" dialog over a CrackAddressModel, and the modal
// "Find Module" dialog over a FindModuleModel.
#pragma once

#include "kinglet/symbols/crack_address_model.h"
#include "kinglet/symbols/find_module_model.h"

#include <wx/window.h>

namespace kinglet::monitor {

void RunCrackAddressDialog(wxWindow* parent, const symbols::CrackSettings& settings,
                           const symbols::DeviceModuleQuery& moduleAt);

void RunFindModuleDialog(wxWindow* parent, const symbols::DeviceModuleNameQuery& moduleNameAt);

} // namespace kinglet::monitor
