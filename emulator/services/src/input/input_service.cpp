/*
 * Turns injected mouse and keyboard events into window messages while tracking cursor position,
 * held buttons and held keys. send() passes each event to mouse() or keyboard(), which update the
 * state, log the event and post to a window. Moves and clicks go to the window under the cursor;
 * keys and the wheel go to the foreground window. The state is guarded by one mutex, taken per
 * event, so another thread's input can fall between two events of a batch.
 */
#include "kinglet/emulator/services/input/input_service.h"

#include "kinglet/emulator/services/diagnostics/device_log.h"

#include <algorithm>
#include <cstdio>

namespace kinglet::emulator {
namespace {

constexpr uint32_t kWmKeyDown = 0x0100;
constexpr uint32_t kWmKeyUp = 0x0101;
constexpr uint32_t kWmMouseMove = 0x0200;
constexpr uint32_t kWmLeftDown = 0x0201;
constexpr uint32_t kWmRightDown = 0x0204;
constexpr uint32_t kWmMiddleDown = 0x0207;
constexpr uint32_t kWmMouseWheel = 0x020A;

} // namespace

// Sizes are at least 1 so that the clamp range 0 to size - 1 is never inverted. The cursor starts
// at the centre, which requires m_width and m_height to be declared before m_x and m_y.
InputService::InputService(WindowManager& windows, PowerManager& power, DeviceLog& log,
                           int screenWidth, int screenHeight)
    : m_windows(windows), m_power(power), m_log(log), m_width(std::max(screenWidth, 1)),
      m_height(std::max(screenHeight, 1)), m_x(m_width / 2), m_y(m_height / 2) {}

// Returns how many events were applied. An unknown type ends the batch, and the events before it
// keep their effect.
uint32_t InputService::send(const ceapi::InputEvent* events, uint32_t count) {
    uint32_t taken = 0;
    for (; taken < count; ++taken) {
        const auto& event = events[taken];
        if (event.type == ceapi::kInputMouse) {
            mouse(event.mouse);
        } else if (event.type == ceapi::kInputKeyboard) {
            keyboard(event.keyboard.virtualKey, event.keyboard.scanCode, event.keyboard.flags);
        } else {
            break;
        }
    }
    return taken;
}

void InputService::keyEvent(uint8_t virtualKey, uint8_t scanCode, uint32_t flags) {
    keyboard(virtualKey, scanCode, flags);
}

// The cursor in the window's client coordinates, packed as a mouse message's lParam.
static intptr_t pointFor(const WindowManager& windows, uint32_t window, int x, int y) {
    auto origin = windows.clientOrigin(window);
    x -= origin.first;
    y -= origin.second;
    // Each coordinate keeps its low 16 bits, so points left of or above the client area survive as
    // two's complement: x = -1, y = 5 packs to 0x0005FFFF.
    return static_cast<intptr_t>((static_cast<uint32_t>(y & 0xFFFF) << 16) | (x & 0xFFFF));
}

// The caller must hold m_mutex. An event carrying both flags produces a press followed by a
// release.
void InputService::button(uint32_t flags, uint32_t downFlag, uint32_t upFlag, uint32_t bit,
                          uint32_t downMessage, const char* name) {
    for (bool down : {true, false}) {
        if (!(flags & (down ? downFlag : upFlag)))
            continue;
        uint32_t window = m_windows.windowAt(m_x, m_y);
        // Updated before posting, so a press message includes its own button and a release message
        // no longer does.
        m_buttons = down ? (m_buttons | bit) : (m_buttons & ~bit);
        char text[128];
        std::snprintf(text, sizeof text, "%s button %s at (%d, %d) on %s", name,
                      down ? "down" : "up", m_x, m_y,
                      window ? hexWord(window).c_str() : "the desktop");
        m_log.record("input", text);
        // Each release message is numbered one above its press: 0x0201 becomes 0x0202.
        if (window)
            m_windows.post(window, down ? downMessage : downMessage + 1, m_buttons,
                           pointFor(m_windows, window, m_x, m_y));
    }
}

void InputService::mouse(const ceapi::MouseInput& event) {
    std::lock_guard lock(m_mutex);
    // The move is handled first so that clicks in the same event land at the new position.
    if (event.flags & mouseflag::kMove) {
        if (event.flags & mouseflag::kAbsolute) {
            // Absolute coordinates span 0-65535 whatever the screen size. On a 240-pixel width
            // 65535 maps to 239 and 32768 to 119; the 64-bit product can't overflow.
            m_x = static_cast<int>(int64_t{event.dx} * (m_width - 1) / 65535);
            m_y = static_cast<int>(int64_t{event.dy} * (m_height - 1) / 65535);
        } else {
            m_x += event.dx;
            m_y += event.dy;
        }
        m_x = std::clamp(m_x, 0, m_width - 1);
        m_y = std::clamp(m_y, 0, m_height - 1);
        char text[96];
        std::snprintf(text, sizeof text, "mouse move (%+d, %+d) to (%d, %d)", event.dx, event.dy,
                      m_x, m_y);
        m_log.record("input", text);
        if (uint32_t window = m_windows.windowAt(m_x, m_y)) {
            m_windows.post(window, kWmMouseMove, m_buttons, pointFor(m_windows, window, m_x, m_y));
        }
    }
    button(event.flags, mouseflag::kLeftDown, mouseflag::kLeftUp, 1, kWmLeftDown, "left");
    button(event.flags, mouseflag::kRightDown, mouseflag::kRightUp, 2, kWmRightDown, "right");
    button(event.flags, mouseflag::kMiddleDown, mouseflag::kMiddleUp, 4, kWmMiddleDown, "middle");
    if (event.flags & mouseflag::kWheel) {
        // The wheel distance is the signed low half of mouseData. It travels in the upper half of
        // the parameter above the button bits: -120 with no buttons gives 0xFF880000.
        auto delta = static_cast<int16_t>(event.mouseData);
        uint32_t window = m_windows.foreground();
        char text[96];
        std::snprintf(text, sizeof text, "wheel %+d on %s", delta,
                      window ? hexWord(window).c_str() : "the desktop");
        m_log.record("input", text);
        if (window) {
            m_windows.post(window, kWmMouseWheel,
                           (static_cast<uint32_t>(static_cast<uint16_t>(delta)) << 16) | m_buttons,
                           pointFor(m_windows, window, m_x, m_y));
        }
    }
}

void InputService::keyboard(uint16_t virtualKey, uint16_t scanCode, uint32_t flags) {
    bool release = flags & ceapi::kKeyEventKeyUp;
    uint32_t window = m_windows.foreground();
    {
        std::lock_guard lock(m_mutex);
        auto key = static_cast<uint8_t>(virtualKey);
        // Must be read before the set changes, since it tells a first press from a repeat.
        bool wasDown = m_keysDown.count(key) != 0;
        if (release)
            m_keysDown.erase(key);
        else
            m_keysDown.insert(key);
        char text[128];
        std::snprintf(text, sizeof text, "key 0x%02X scan 0x%02X %s on %s", virtualKey, scanCode,
                      release ? "up" : "down", window ? hexWord(window).c_str() : "no window");
        m_log.record("input", text);
        if (window) {
            // Holds a repeat count of 1, the scan code from bit 16, the earlier state in bit 30
            // and the release in bit 31. Scan code 0x1E gives 0x001E0001 on first press,
            // 0x401E0001 on repeat and 0xC01E0001 on release.
            uint32_t lParam = 1u | (uint32_t{static_cast<uint8_t>(scanCode)} << 16);
            if (wasDown)
                lParam |= 0x40000000;
            if (release)
                lParam |= 0xC0000000;
            m_windows.post(window, release ? kWmKeyUp : kWmKeyDown, virtualKey,
                           static_cast<intptr_t>(lParam));
        }
    }
    // Runs after the lock is released, so nothing that powerKey() sets off can block on this
    // mutex. Repeats of a held key count as presses too.
    if (virtualKey == ceapi::kVkOff && !release)
        m_power.powerKey();
}

// The arrow requested with instance 0 is the only cursor that loads; anything else yields 0.
uint32_t InputService::loadCursor(uint32_t instance, uint32_t cursorId) const {
    return instance == 0 && cursorId == ceapi::kIdcArrow ? kArrowCursor : 0;
}

uint32_t InputService::setCursor(uint32_t cursor) {
    std::lock_guard lock(m_mutex);
    uint32_t previous = m_cursorImage;
    m_cursorImage = cursor;
    return previous;
}

// A counter, not a switch: two hides need two shows to get back to the same value.
int InputService::showCursor(bool show) {
    std::lock_guard lock(m_mutex);
    m_showCount += show ? 1 : -1;
    return m_showCount;
}

// Copies the fields under one lock, so position and buttons belong to the same moment.
InputService::Cursor InputService::cursor() const {
    std::lock_guard lock(m_mutex);
    return {m_x, m_y, m_cursorImage, m_showCount, m_buttons};
}

bool InputService::keyDown(uint8_t virtualKey) const {
    std::lock_guard lock(m_mutex);
    return m_keysDown.count(virtualKey) != 0;
}

} // namespace kinglet::emulator
