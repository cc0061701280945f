/*
 * Runs query, dialog and send in that order, each step able to end the run with its own outcome,
 * so a mask reaches the device only after a successful query, an OK and a real change.
 */
#include "kinglet/debug_zones/debug_zone_edit.h"

namespace kinglet::debug_zones {

ZoneEditOutcome EditDebugZones(IDebugZoneRequests& requests, ZoneTarget target, uint32_t id,
                               const ZoneDialogRunner& runDialog) {
    protocol::DebugZoneRecord record;
    if (!requests.Query(target, id, record)) {
        return ZoneEditOutcome::QueryFailed;
    }
    DebugZoneSettings settings(record);
    if (!runDialog(settings)) {
        return ZoneEditOutcome::Cancelled;
    }
    if (!settings.MaskChanged()) {
        return ZoneEditOutcome::Unchanged;
    }
    return requests.Set(target, id, settings.NewMask()) ? ZoneEditOutcome::Sent
                                                        : ZoneEditOutcome::SendFailed;
}

} // namespace kinglet::debug_zones
