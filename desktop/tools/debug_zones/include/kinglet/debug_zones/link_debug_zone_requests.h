// The debug zone requests over the device link of the active document.
#pragma once

#include "kinglet/debug_zones/debug_zone_edit.h"

namespace kinglet::debug_zones {

class LinkDebugZoneRequests final : public IDebugZoneRequests {
public:
    bool Query(ZoneTarget target, uint32_t id, protocol::DebugZoneRecord& record) override;
    bool Set(ZoneTarget target, uint32_t id, uint32_t mask) override;
};

} // namespace kinglet::debug_zones
