#pragma once
// Injected input: mouse events move the cursor (relative, or absolute on the
// 0..65535 scale), press buttons and turn the wheel; keyboard events press
// and release keys on the foreground window. Each event reaches a window as
// the message the platform would send and is recorded in the device log.
// The power-off key acts on power. The cursor keeps its image and show count.

#include "ceapi/input.h"
#include "kinglet/emulator/services/diagnostics/device_log.h"
#include "kinglet/emulator/services/power/power_manager.h"
#include "kinglet/emulator/services/windows/window_manager.h"

#include <cstdint>
#include <mutex>
#include <set>

namespace kinglet::emulator {

namespace mouseflag {
inline constexpr uint32_t kMove = 0x0001;
inline constexpr uint32_t kLeftDown = 0x0002;
inline constexpr uint32_t kLeftUp = 0x0004;
inline constexpr uint32_t kRightDown = 0x0008;
inline constexpr uint32_t kRightUp = 0x0010;
inline constexpr uint32_t kMiddleDown = 0x0020;
inline constexpr uint32_t kMiddleUp = 0x0040;
inline constexpr uint32_t kWheel = 0x0800;
inline constexpr uint32_t kAbsolute = 0x8000;
} // namespace mouseflag

inline constexpr uint32_t kArrowCursor = 0x00C0A000;

class InputService {
public:
    InputService(WindowManager& windows, PowerManager& power, DeviceLog& log, int screenWidth,
                 int screenHeight);

    // The events taken; an event of another type stops the batch there.
    uint32_t send(const ceapi::InputEvent* events, uint32_t count);
    void keyEvent(uint8_t virtualKey, uint8_t scanCode, uint32_t flags);

    uint32_t loadCursor(uint32_t instance, uint32_t cursorId) const;
    uint32_t setCursor(uint32_t cursor);
    int showCursor(bool show);

    struct Cursor {
        int x, y;
        uint32_t image;
        int showCount;
        uint32_t buttons; // 1 left, 2 right, 4 middle
    };
    Cursor cursor() const;
    bool keyDown(uint8_t virtualKey) const;

private:
    void mouse(const ceapi::MouseInput& event);
    void keyboard(uint16_t virtualKey, uint16_t scanCode, uint32_t flags);
    void button(uint32_t flags, uint32_t downFlag, uint32_t upFlag, uint32_t bit,
                uint32_t downMessage, const char* name);

    WindowManager& m_windows;
    PowerManager& m_power;
    DeviceLog& m_log;
    int m_width, m_height;
    mutable std::mutex m_mutex;
    int m_x, m_y;
    uint32_t m_buttons = 0;
    uint32_t m_cursorImage = 0;
    int m_showCount = 0;
    std::set<uint8_t> m_keysDown;
};

} // namespace kinglet::emulator
