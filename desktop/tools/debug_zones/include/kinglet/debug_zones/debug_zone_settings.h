// The Debug Zones Settings dialog without its window: the sixteen zone boxes
// of one module or process, read from its zone record, and the mask they make.
#pragma once

#include "kinglet/protocol/device_records.h"

#include <array>
#include <cstdint>
#include <string>

namespace kinglet::debug_zones {

inline constexpr uint32_t kZoneCount = protocol::kDebugZoneCount;
// The boxes' mask covers bits 0 to 15 only.
inline constexpr uint32_t kAllZones = 0xFFFF;

enum class ZoneTarget { Module = 0, Process = 1 };

// Where zone i's box sits: two columns of eight, zone 0 top left, zone 1 top right.
struct BoxPlace {
    int row;
    int column;
};
constexpr BoxPlace PlaceOfZone(uint32_t zone) {
    return {static_cast<int>(zone / 2), static_cast<int>(zone % 2)};
}

class DebugZoneSettings {
public:
    explicit DebugZoneSettings(const protocol::DebugZoneRecord& record);

    // "NAME - Debug Zones Settings Dialog".
    std::string Caption() const;
    std::string ZoneName(uint32_t zone) const;
    bool Checked(uint32_t zone) const { return (m_checked >> zone & 1) != 0; }
    void SetChecked(uint32_t zone, bool checked);
    void SelectAll() { m_checked = kAllZones; }
    void ClearAll() { m_checked = 0; }

    uint32_t OldMask() const { return m_oldMask; }
    // The checked boxes as a mask; bits 16 to 31 are always 0.
    uint32_t NewMask() const { return m_checked; }
    // OK sends the new mask only when it differs from the old one (which it
    // does whenever the old one had any of bits 16 to 31 set).
    bool MaskChanged() const { return NewMask() != m_oldMask; }

private:
    protocol::DebugZoneRecord m_record;
    uint32_t m_oldMask;
    uint32_t m_checked;
};

} // namespace kinglet::debug_zones
