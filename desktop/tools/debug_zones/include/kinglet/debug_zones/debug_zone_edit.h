// The "&Debug Zones..." action of the process and module lists: query the
// target's zones, let the user change them in the dialog, send the new mask.
#pragma once

#include "kinglet/debug_zones/debug_zone_settings.h"

#include <cstdint>
#include <functional>

namespace kinglet::debug_zones {

// The requests of the dialog.
class IDebugZoneRequests {
public:
    virtual ~IDebugZoneRequests() = default;
    virtual bool Query(ZoneTarget target, uint32_t id, protocol::DebugZoneRecord& record) = 0;
    virtual bool Set(ZoneTarget target, uint32_t id, uint32_t mask) = 0;
};

// Runs the dialog modally over the settings; true when the user left with OK.
using ZoneDialogRunner = std::function<bool(DebugZoneSettings&)>;

enum class ZoneEditOutcome { QueryFailed, Cancelled, Unchanged, Sent, SendFailed };

// The "&Debug Zones..." action: query; when it succeeds, run the dialog; on
// OK with a changed mask, send it. A failed query opens nothing.
ZoneEditOutcome EditDebugZones(IDebugZoneRequests& requests, ZoneTarget target, uint32_t id,
                               const ZoneDialogRunner& runDialog);

} // namespace kinglet::debug_zones
