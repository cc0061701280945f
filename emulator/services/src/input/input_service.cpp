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

InputService::InputService(WindowManager& windows, PowerManager& power, DeviceLog& log,
                           int screenWidth, int screenHeight)
    : windows_(windows), power_(power), log_(log), width_(std::max(screenWidth, 1)),
      height_(std::max(screenHeight, 1)), x_(width_ / 2), y_(height_ / 2) {}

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
    return static_cast<intptr_t>((static_cast<uint32_t>(y & 0xFFFF) << 16) | (x & 0xFFFF));
}

void InputService::button(uint32_t flags, uint32_t downFlag, uint32_t upFlag, uint32_t bit,
                          uint32_t downMessage, const char* name) {
    for (bool down : {true, false}) {
        if (!(flags & (down ? downFlag : upFlag)))
            continue;
        uint32_t window = windows_.windowAt(x_, y_);
        buttons_ = down ? (buttons_ | bit) : (buttons_ & ~bit);
        char text[128];
        std::snprintf(text, sizeof text, "%s button %s at (%d, %d) on %s", name,
                      down ? "down" : "up", x_, y_,
                      window ? hexWord(window).c_str() : "the desktop");
        log_.record("input", text);
        if (window)
            windows_.post(window, down ? downMessage : downMessage + 1, buttons_,
                          pointFor(windows_, window, x_, y_));
    }
}

void InputService::mouse(const ceapi::MouseInput& event) {
    std::lock_guard lock(mutex_);
    if (event.flags & mouseflag::kMove) {
        if (event.flags & mouseflag::kAbsolute) {
            x_ = static_cast<int>(int64_t{event.dx} * (width_ - 1) / 65535);
            y_ = static_cast<int>(int64_t{event.dy} * (height_ - 1) / 65535);
        } else {
            x_ += event.dx;
            y_ += event.dy;
        }
        x_ = std::clamp(x_, 0, width_ - 1);
        y_ = std::clamp(y_, 0, height_ - 1);
        char text[96];
        std::snprintf(text, sizeof text, "mouse move (%+d, %+d) to (%d, %d)", event.dx, event.dy,
                      x_, y_);
        log_.record("input", text);
        if (uint32_t window = windows_.windowAt(x_, y_)) {
            windows_.post(window, kWmMouseMove, buttons_, pointFor(windows_, window, x_, y_));
        }
    }
    button(event.flags, mouseflag::kLeftDown, mouseflag::kLeftUp, 1, kWmLeftDown, "left");
    button(event.flags, mouseflag::kRightDown, mouseflag::kRightUp, 2, kWmRightDown, "right");
    button(event.flags, mouseflag::kMiddleDown, mouseflag::kMiddleUp, 4, kWmMiddleDown, "middle");
    if (event.flags & mouseflag::kWheel) {
        auto delta = static_cast<int16_t>(event.mouseData);
        uint32_t window = windows_.foreground();
        char text[96];
        std::snprintf(text, sizeof text, "wheel %+d on %s", delta,
                      window ? hexWord(window).c_str() : "the desktop");
        log_.record("input", text);
        if (window) {
            windows_.post(window, kWmMouseWheel,
                          (static_cast<uint32_t>(static_cast<uint16_t>(delta)) << 16) | buttons_,
                          pointFor(windows_, window, x_, y_));
        }
    }
}

void InputService::keyboard(uint16_t virtualKey, uint16_t scanCode, uint32_t flags) {
    bool release = flags & ceapi::kKeyEventKeyUp;
    uint32_t window = windows_.foreground();
    {
        std::lock_guard lock(mutex_);
        auto key = static_cast<uint8_t>(virtualKey);
        bool wasDown = keysDown_.count(key) != 0;
        if (release)
            keysDown_.erase(key);
        else
            keysDown_.insert(key);
        char text[128];
        std::snprintf(text, sizeof text, "key 0x%02X scan 0x%02X %s on %s", virtualKey, scanCode,
                      release ? "up" : "down", window ? hexWord(window).c_str() : "no window");
        log_.record("input", text);
        if (window) {
            uint32_t lParam = 1u | (uint32_t{static_cast<uint8_t>(scanCode)} << 16);
            if (wasDown)
                lParam |= 0x40000000;
            if (release)
                lParam |= 0xC0000000;
            windows_.post(window, release ? kWmKeyUp : kWmKeyDown, virtualKey,
                          static_cast<intptr_t>(lParam));
        }
    }
    if (virtualKey == ceapi::kVkOff && !release)
        power_.powerKey();
}

uint32_t InputService::loadCursor(uint32_t instance, uint32_t cursorId) const {
    return instance == 0 && cursorId == ceapi::kIdcArrow ? kArrowCursor : 0;
}

uint32_t InputService::setCursor(uint32_t cursor) {
    std::lock_guard lock(mutex_);
    uint32_t previous = cursorImage_;
    cursorImage_ = cursor;
    return previous;
}

int InputService::showCursor(bool show) {
    std::lock_guard lock(mutex_);
    showCount_ += show ? 1 : -1;
    return showCount_;
}

InputService::Cursor InputService::cursor() const {
    std::lock_guard lock(mutex_);
    return {x_, y_, cursorImage_, showCount_, buttons_};
}

bool InputService::keyDown(uint8_t virtualKey) const {
    std::lock_guard lock(mutex_);
    return keysDown_.count(virtualKey) != 0;
}

} // namespace kinglet::emulator
