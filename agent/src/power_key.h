// The power-off key, pressed to take the device down after a reset or power-off.
#pragma once

#include "ceapi/input.h"

namespace kinglet::agent {

inline void PressPowerOffKey() {
    keybd_event(ceapi::kVkOff, 0, 0, 0);
}

} // namespace kinglet::agent
