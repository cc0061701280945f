// The device's virtual-key code and keystroke information for a key event of
// the desktop, as the simulator sends them.
#pragma once

#include <cstdint>

namespace kinglet::tools {

// The virtual-key code of a wx key code; 0 for a key the device has no code for.
uint16_t VirtualKeyOf(int wxKeyCode);
// Bits 16 to 23 the scan code (the X server's key code less 8, as the PC
// keyboard numbers its keys), bit 31 set for a release.
uint32_t KeystrokeInfoOf(uint32_t rawKeyFlags, bool release);

} // namespace kinglet::tools
