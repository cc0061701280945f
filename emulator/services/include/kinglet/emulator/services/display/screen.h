#pragma once
// The display: a framebuffer kept up to date with the window tree. Windows
// are drawn back to front: the desktop, then each window's frame, caption
// (in the built-in font, with a close box), client area and text, children
// inside their parent's client area. With the LCD switched off the screen
// shows black until it is switched on again.

#include "kinglet/emulator/services/display/framebuffer.h"
#include "kinglet/emulator/services/windows/window_manager.h"

#include <cstdint>
#include <mutex>

namespace kinglet::emulator {

class Screen {
public:
    Screen(WindowManager& windows, int width, int height, int bitsPerPixel);

    int width() const { return m_framebuffer.width(); }
    int height() const { return m_framebuffer.height(); }
    int bitsPerPixel() const { return m_framebuffer.bitsPerPixel(); }
    // 256 at 8 bits per pixel, else 2 to the depth (capped at 2^24).
    int colourCount() const;

    void setLcdOn(bool on);
    bool lcdOn() const;

    // Runs f with the framebuffer, drawn anew first when the windows changed.
    template <class F> auto withPixels(F&& f) {
        std::lock_guard lock(m_mutex);
        refreshLocked();
        return f(static_cast<const Framebuffer&>(m_framebuffer));
    }

private:
    void refreshLocked();
    void drawWindow(const WindowSpec& window, const ceapi::Rect& clip);

    WindowManager& m_windows;
    mutable std::mutex m_mutex;
    Framebuffer m_framebuffer;
    uint64_t m_drawnRevision = 0;
    bool m_lcdOn = true;
};

} // namespace kinglet::emulator
