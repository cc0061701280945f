// The 28-byte input event records sent to the device while simulating.
#pragma once

#include "kinglet/protocol/device_records.h"

#include <cstdint>

namespace kinglet::tools {

// Mouse event flags.
inline constexpr uint32_t kMouseMove = 1;
inline constexpr uint32_t kMouseLeftDown = 2;
inline constexpr uint32_t kMouseLeftUp = 4;
inline constexpr uint32_t kMouseRightDown = 8;
inline constexpr uint32_t kMouseRightUp = 16;
inline constexpr uint32_t kMouseWheel = 2048;

// Virtual keys the simulator itself names.
inline constexpr uint16_t kVkShift = 16;
inline constexpr uint16_t kVkControl = 17;
inline constexpr uint16_t kVkMenu = 18; // Alt
inline constexpr uint16_t kVkF1 = 0x70;

// A relative mouse event; the wheel delta's 16 bits are sign-extended.
protocol::InputEventRecord MouseEventRecord(uint32_t flags, int32_t dx, int32_t dy,
                                            int16_t wheelDelta = 0);
protocol::InputEventRecord KeyEventRecord(uint16_t virtualKey, uint16_t scanCode, bool release);
// Type 100 with every other byte zero: the device stops reading events.
protocol::InputEventRecord EndOfSimulationRecord();

} // namespace kinglet::tools
