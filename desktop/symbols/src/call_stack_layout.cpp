/*
 * Computes the window's rectangle and the source pane's height as the pane is shown or hidden. The
 * pane's top and its distance to the window's bottom edge stay constant, so added height goes to
 * the pane.
 */
#include "kinglet/symbols/call_stack_layout.h"

#include <algorithm>

namespace kinglet::symbols {

CallStackLayout::CallStackLayout(const WindowRect& built, int paneTop, int paneBottom)
    : m_paneTop(paneTop), m_bottomMargin(built.height - paneBottom), m_remembered(built) {
    m_limit = Toggle(built);
}

const char* CallStackLayout::ToggleLabel() const {
    return m_paneShown ? "Hide Source <<" : "Show Source >>";
}

WindowRect CallStackLayout::Toggle(const WindowRect& current) {
    m_paneShown = !m_paneShown;
    if (!m_paneShown) {
        // Hiding saves the current rectangle, so the next showing brings back a height the user
        // had dragged.
        m_remembered = current;
        WindowRect shrunk = current;
        shrunk.height = m_paneTop;
        return shrunk;
    }
    return m_remembered;
}

WindowRect CallStackLayout::Constrain(const WindowRect& asked) const {
    WindowRect allowed = asked;
    allowed.width = m_limit.width;
    allowed.height = m_paneShown ? std::max(asked.height, m_limit.height) : m_limit.height;
    return allowed;
}

int CallStackLayout::PaneHeight(int windowHeight) const {
    // With the pane's top at 200 and a margin of 10, a window 500 high gives 290; a window too low
    // gives 0.
    return std::max(0, windowHeight - m_bottomMargin - m_paneTop);
}

} // namespace kinglet::symbols
