// Kernel I/O controls (the board's OEM controls: reset, board variables, image
// flashing...).
// Implemented by: emulator/services (the board).
#pragma once

#include "ceapi/types.h"

#include <cstdint>

namespace ceapi {
inline constexpr uint32_t kIoctlHalReboot = 0x0101003C;
} // namespace ceapi

// Nonzero when the board handled the control; 0 with error 50 for a control the
// board does not know, 87 for wrong buffer sizes. returned may be null.
CEAPI int KernelIoControl(uint32_t control, void* in, uint32_t inSize, void* out, uint32_t outSize,
                          uint32_t* returned);
