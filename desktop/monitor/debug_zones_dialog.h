// The Debug Zones Settings dialog over the zone model, and the "&Debug
// Zones..." action of the process and module lists that runs it.
#pragma once

#include "kinglet/debug_zones/debug_zone_settings.h"

#include <cstdint>
#include <wx/window.h>

namespace kinglet::monitor {

// Modal; true when the user left with OK (the settings then hold the new mask).
bool ShowDebugZonesDialog(wxWindow* parent, debug_zones::DebugZoneSettings& settings);

// Queries the target's zones, runs the dialog and sends a changed mask. A
// failed query opens nothing.
void OpenDebugZones(wxWindow* parent, debug_zones::ZoneTarget target, uint32_t id);

} // namespace kinglet::monitor
