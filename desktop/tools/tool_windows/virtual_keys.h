// The device's virtual-key code and keystroke information for a key event of
// the desktop, as the simulator sends them.
#pragma once

#include <cstdint>

namespace kinglet::tools {

// The virtual-key code of a wx key code; 0 for a key the device has no code for.
// A function key whose key code the desktop's keymap replaced (Ctrl+Alt+F1 is
// a console switch to an X server) is known by its scan code instead.
uint16_t VirtualKeyOf(int wxKeyCode, uint32_t rawKeyFlags = 0);
// Bits 16 to 23 the scan code (the X server's key code less 8, as the PC
// keyboard numbers its keys), bit 31 set for a release.
uint32_t KeystrokeInfoOf(uint32_t rawKeyFlags, bool release);

} // namespace kinglet::tools
