// The call stack window's size rules: the source pane shown or hidden by its
// toggle, the width held, and the height held or only allowed to grow.
#pragma once

#include <string>

namespace kinglet::symbols {

struct WindowRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const WindowRect&) const = default;
};

class CallStackLayout {
public:
    // The window as built, with its source pane shown: the pane's top and
    // bottom measured from the window's top. The pane is then hidden, and the
    // window's rectangle after that is the sizing limit.
    CallStackLayout(const WindowRect& built, int paneTop, int paneBottom);

    bool PaneShown() const { return m_paneShown; }
    // The toggle button's label for the pane's state.
    const char* ToggleLabel() const;
    // Flips the pane: hiding remembers the window's rectangle and returns one
    // whose bottom edge lies at the pane's top; showing returns the
    // remembered rectangle.
    WindowRect Toggle(const WindowRect& current);

    // The size the window may take when the user asks for `width` x `height`:
    // the initial width always; the initial height while the pane is hidden,
    // at least that height while it is shown.
    WindowRect Constrain(const WindowRect& asked) const;
    // The pane's height in a window of that height, keeping its bottom the
    // measured margin above the window's bottom.
    int PaneHeight(int windowHeight) const;

    const WindowRect& Limit() const { return m_limit; }

private:
    bool m_paneShown = true;
    int m_paneTop;
    int m_bottomMargin;
    WindowRect m_remembered;
    WindowRect m_limit;
};

} // namespace kinglet::symbols
