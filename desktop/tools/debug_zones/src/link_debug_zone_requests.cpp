/*
 * Forwards both requests to the link functions, turning the target into a flag that is true for a
 * process, and hands their result back.
 */
#include "kinglet/debug_zones/link_debug_zone_requests.h"

#include "kinglet/link/requests.h"

namespace kinglet::debug_zones {

bool LinkDebugZoneRequests::Query(ZoneTarget target, uint32_t id,
                                  protocol::DebugZoneRecord& record) {
    return link::DevQueryDebugZones(id, target == ZoneTarget::Process, record.bytes());
}

bool LinkDebugZoneRequests::Set(ZoneTarget target, uint32_t id, uint32_t mask) {
    return link::DevSetDebugZones(mask, id, target == ZoneTarget::Process);
}

} // namespace kinglet::debug_zones
