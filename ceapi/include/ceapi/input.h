// Input: injected mouse and keyboard events and the cursor.
// Implemented by: emulator/services (input).
#pragma once

#include "ceapi/types.h"

#include <cstdint>

namespace ceapi {

inline constexpr uint32_t kInputMouse = 0;
inline constexpr uint32_t kInputKeyboard = 1;

inline constexpr uint32_t kKeyEventKeyUp = 0x0002;
inline constexpr uint8_t kVkOff = 0xDF; // the power-off key

inline constexpr uint32_t kIdcArrow = 32512;

struct MouseInput {
    int32_t dx;
    int32_t dy;
    uint32_t mouseData;
    uint32_t flags;
    uint32_t time;
    uint32_t extraInfo;
};

struct KeyboardInput {
    uint16_t virtualKey;
    uint16_t scanCode;
    uint32_t flags;
    uint32_t time;
    uint32_t extraInfo;
    uint32_t padding[2];
};

// One input event, 28 bytes.
struct InputEvent {
    uint32_t type; // kInputMouse or kInputKeyboard
    union {
        MouseInput mouse;
        KeyboardInput keyboard;
    };
};
static_assert(sizeof(InputEvent) == 28);

using Cursor = uint32_t;

} // namespace ceapi

// Queues the events (eventSize must be 28); the number queued, 0 with error 87.
CEAPI uint32_t SendInput(uint32_t count, const ceapi::InputEvent* events, int eventSize);
CEAPI void keybd_event(uint8_t virtualKey, uint8_t scanCode, uint32_t flags, uint32_t extraInfo);
// Standard cursors with instance 0 (kIdcArrow); 0 when unknown.
CEAPI ceapi::Cursor LoadCursorW(ceapi::Handle instance, uint32_t cursorId);
// Sets the cursor (0: none); returns the previous one.
CEAPI ceapi::Cursor SetCursor(ceapi::Cursor cursor);
// Raises or lowers the show count; returns the new count.
CEAPI int ShowCursor(int show);
