#pragma once
// The display: a framebuffer kept up to date with the window tree. Windows
// are drawn back to front: the desktop, then each window's frame, caption
// (in the built-in font, with a close box), client area and text, children
// inside their parent's client area. With the LCD switched off the screen
// shows black until it is switched on again.

#include <cstdint>
#include <mutex>

#include "kinglet/emulator/services/display/framebuffer.h"
#include "kinglet/emulator/services/windows/window_manager.h"

namespace kinglet::emulator {

class Screen {
 public:
  Screen(WindowManager& windows, int width, int height, int bitsPerPixel);

  int width() const { return framebuffer_.width(); }
  int height() const { return framebuffer_.height(); }
  int bitsPerPixel() const { return framebuffer_.bitsPerPixel(); }
  // 256 at 8 bits per pixel, else 2 to the depth (capped at 2^24).
  int colourCount() const;

  void setLcdOn(bool on);
  bool lcdOn() const;

  // Runs f with the framebuffer, drawn anew first when the windows changed.
  template <class F>
  auto withPixels(F&& f) {
    std::lock_guard lock(mutex_);
    refreshLocked();
    return f(static_cast<const Framebuffer&>(framebuffer_));
  }

 private:
  void refreshLocked();
  void drawWindow(const WindowSpec& window, const ceapi::Rect& clip);

  WindowManager& windows_;
  mutable std::mutex mutex_;
  Framebuffer framebuffer_;
  uint64_t drawnRevision_ = 0;
  bool lcdOn_ = true;
};

}  // namespace kinglet::emulator
