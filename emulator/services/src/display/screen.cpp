/*
 * Paints the window manager's windows into a framebuffer, with borders, captions, button edges and
 * text. Painting is lazy: refreshLocked() compares the window revision with the one last drawn and
 * repaints the whole screen when they differ. Windows are drawn back to front, each within the
 * clip rectangle it is given. Switching the LCD discards the remembered revision, and while it is
 * off the picture is plain black.
 */
#include "kinglet/emulator/services/display/screen.h"

#include "kinglet/emulator/services/display/bitmap_font.h"
#include "kinglet/protocol/text.h"

#include <algorithm>

namespace kinglet::emulator {
namespace {

constexpr Rgb kDesktop{0, 128, 128};
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kCaption{0, 0, 128};
constexpr Rgb kShadow{128, 128, 128};

// Picks readable text for a background. The weights add up to 100, so the result stays within
// 0-255: (0, 128, 128) gives 89 and white ink, (192, 192, 192) gives 192 and black.
Rgb inkFor(Rgb background) {
    int luminance = (background.red * 30 + background.green * 59 + background.blue * 11) / 100;
    return luminance < 100 ? kWhite : kBlack;
}

} // namespace

Screen::Screen(WindowManager& windows, int width, int height, int bitsPerPixel)
    : m_windows(windows), m_framebuffer(width, height, bitsPerPixel) {}

int Screen::colourCount() const {
    int depth = m_framebuffer.bitsPerPixel();
    if (depth <= 8)
        return 1 << depth;
    // Capped at 24 because a 32-bit pixel carries no more colour than that: it reports 16777216,
    // and 16 bits report 65536.
    return 1 << std::min(depth, 24);
}

void Screen::setLcdOn(bool on) {
    std::lock_guard lock(m_mutex);
    m_lcdOn = on;
    // Forgets what was drawn, so the next refresh repaints although no window changed.
    m_drawnRevision = 0;
}

bool Screen::lcdOn() const {
    std::lock_guard lock(m_mutex);
    return m_lcdOn;
}

// The caller must hold m_mutex, which guards the LCD flag and the drawn revision.
void Screen::refreshLocked() {
    uint64_t revision = m_windows.revision();
    if (revision == m_drawnRevision)
        return;
    // The revision was read before painting. A window change during the painting therefore shows
    // as a newer revision and causes another repaint.
    m_drawnRevision = revision;
    if (!m_lcdOn) {
        m_framebuffer.clear(kBlack);
        return;
    }
    m_framebuffer.clear(kDesktop);
    m_windows.forEachBackToFront(
        [this](const WindowSpec& window, const ceapi::Rect& clip) { drawWindow(window, clip); });
}

void Screen::drawWindow(const WindowSpec& window, const ceapi::Rect& clip) {
    auto& fb = m_framebuffer;
    ceapi::Rect r = window.rect;
    bool button = protocol::EqualsDeviceName(window.className, u"Button");
    if (window.style & windowstyle::kBorder) {
        fb.frame(r, kBlack, clip);
        // Everything after this is laid out inside the border.
        r = {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    }
    // The comparison demands all bits of the mask; a window with only some of them gets no
    // caption.
    if ((window.style & windowstyle::kCaption) == windowstyle::kCaption) {
        ceapi::Rect bar{r.left, r.top, r.right, r.top + kCaptionHeight};
        fb.fill(bar, kCaption, clip);
        // The right end is kept free for the close box, so a long title is cut before reaching it.
        ceapi::Rect textClip{bar.left, bar.top, bar.right - kCaptionHeight, bar.bottom};
        ceapi::Rect clipped{std::max(textClip.left, clip.left), std::max(textClip.top, clip.top),
                            std::min(textClip.right, clip.right),
                            std::min(textClip.bottom, clip.bottom)};
        fb.text(bar.left + 3, bar.top + 3, window.text, kWhite, clipped);
        // The close box at the caption's right end.
        ceapi::Rect box{bar.right - kCaptionHeight + 2, bar.top + 2, bar.right - 2, bar.bottom - 2};
        fb.fill(box, {192, 192, 192}, clip);
        fb.text(box.left + (box.right - box.left - kGlyphWidth) / 2, box.top + 1, u"x", kBlack,
                clip);
        r.top += kCaptionHeight;
        fb.fill(r, window.background, clip);
        // A captioned window shows its text in the bar only, so it must not fall through to the
        // text drawing below.
        return;
    }
    fb.fill(r, window.background, clip);
    if (button) {
        fb.fill({r.left, r.top, r.right, r.top + 1}, kWhite, clip);
        fb.fill({r.left, r.top, r.left + 1, r.bottom}, kWhite, clip);
        // The shadow edges come last and so own the corners they share with the white ones.
        fb.fill({r.left, r.bottom - 1, r.right, r.bottom}, kShadow, clip);
        fb.fill({r.right - 1, r.top, r.right, r.bottom}, kShadow, clip);
    }
    if (window.text.empty())
        return;
    int textX =
        button ? r.left + (r.right - r.left - Framebuffer::textWidth(window.text)) / 2 : r.left + 3;
    // Single-line controls centre their text; taller ones start at the top.
    int height = r.bottom - r.top;
    int textY = r.top + (height <= 3 * kGlyphHeight ? std::max(0, (height - kGlyphHeight) / 2) : 3);
    // Text wider than its control starts left of it when centred; this clip cuts both ends.
    ceapi::Rect inner{std::max(r.left, clip.left), std::max(r.top, clip.top),
                      std::min(r.right, clip.right), std::min(r.bottom, clip.bottom)};
    fb.text(textX, textY, window.text, inkFor(window.background), inner);
}

} // namespace kinglet::emulator
