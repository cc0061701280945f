/*
 * Keeps a copy of the record for the texts, the queried mask for comparison, and the boxes as a
 * separate 16-bit mask that edits work on.
 */
#include "kinglet/debug_zones/debug_zone_settings.h"

namespace kinglet::debug_zones {

DebugZoneSettings::DebugZoneSettings(const protocol::DebugZoneRecord& record)
    : m_record(record), m_oldMask(record.view().ZoneMask()),
      m_checked(record.view().ZoneMask() & kAllZones) {}

std::string DebugZoneSettings::Caption() const {
    return m_record.view().ModuleName().ToUtf8() + " - Debug Zones Settings Dialog";
}

std::string DebugZoneSettings::ZoneName(uint32_t zone) const {
    return protocol::ZoneNameOf(m_record.view(), zone).ToUtf8();
}

void DebugZoneSettings::SetChecked(uint32_t zone, bool checked) {
    // Zones 16 to 31 give an empty bit and change nothing; the shift needs a zone below 32.
    const uint32_t bit = (1u << zone) & kAllZones;
    m_checked = checked ? m_checked | bit : m_checked & ~bit;
}

} // namespace kinglet::debug_zones
