/*
 * Holds the windows of the emulated device as a tree: m_windows maps handles to windows, and each
 * window lists its children, as m_topLevel does for windows without a parent. These lists run from
 * front to back, which drives hit testing, drawing and the answers about neighbours. Public
 * methods take m_mutex and the private helpers rely on it being held. Messages pass through one
 * default procedure, which answers text and close messages and keeps the others in the window's
 * inbox. Changes to the tree, its order or a title raise m_revision.
 */
#include "kinglet/emulator/services/windows/window_manager.h"

#include "kinglet/emulator/services/diagnostics/device_log.h"
#include "kinglet/protocol/text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace kinglet::emulator {
namespace {

constexpr uint32_t kWmSetText = 0x000C;
constexpr uint32_t kWmGetText = 0x000D;
constexpr uint32_t kWmGetTextLength = 0x000E;
constexpr uint32_t kWmClose = 0x0010;

// The right and bottom edges lie outside: a rectangle from 0 to 10 contains 9 but not 10.
bool contains(const ceapi::Rect& r, int x, int y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

} // namespace

// Call with m_mutex held. The pointer is good only until the window is erased, so it must not
// outlive the lock.
const WindowManager::Window* WindowManager::find(uint32_t window) const {
    auto it = m_windows.find(window);
    return it == m_windows.end() ? nullptr : &it->second;
}

WindowManager::Window* WindowManager::find(uint32_t window) {
    auto it = m_windows.find(window);
    return it == m_windows.end() ? nullptr : &it->second;
}

// at() can rely on the parent being there: create refuses an unknown parent, and destroyLocked
// removes children before their parent.
std::vector<uint32_t>& WindowManager::siblingsOf(const Window& window) {
    return window.spec.parent ? m_windows.at(window.spec.parent).children : m_topLevel;
}

const std::vector<uint32_t>* WindowManager::siblingsOf(const Window& window) const {
    if (!window.spec.parent)
        return &m_topLevel;
    const auto* parent = find(window.spec.parent);
    return parent ? &parent->children : nullptr;
}

// Returns the new window's handle, or 0 when the parent is unknown or the requested handle is
// taken. A spec with handle 0 gets a generated one. The new window goes in front of its siblings.
uint32_t WindowManager::create(const WindowSpec& spec) {
    std::lock_guard lock(m_mutex);
    if (spec.parent && !find(spec.parent))
        return 0;
    uint32_t handle = spec.handle;
    if (handle == 0) {
        // Generated handles advance in steps of 0x10 and skip any that a caller has already chosen
        // for a window.
        do {
            handle = m_nextHandle;
            m_nextHandle += 0x10;
        } while (m_windows.count(handle));
    } else if (m_windows.count(handle)) {
        return 0;
    }
    Window window;
    window.spec = spec;
    window.spec.handle = handle;
    auto& entry = m_windows.emplace(handle, std::move(window)).first->second;
    auto& siblings = siblingsOf(entry);
    siblings.insert(siblings.begin(), handle);
    ++m_revision;
    return handle;
}

// Removes a window and everything below it, children first, with m_mutex held by the caller. The
// processes whose main window went are added to endedProcesses, so that the caller can report them
// after releasing the lock. An unknown handle is ignored.
void WindowManager::destroyLocked(uint32_t handle, std::vector<uint32_t>& endedProcesses) {
    Window* window = find(handle);
    if (!window)
        return;
    // Walks a copy because each nested call erases the child from window->children.
    for (uint32_t child : std::vector<uint32_t>(window->children))
        destroyLocked(child, endedProcesses);
    window = find(handle);
    auto& siblings = siblingsOf(*window);
    siblings.erase(std::remove(siblings.begin(), siblings.end(), handle), siblings.end());
    if (window->spec.mainWindow && window->spec.processId) {
        endedProcesses.push_back(window->spec.processId);
    }
    // With no chosen window left, foreground falls back to the frontmost visible one.
    if (m_foreground == handle)
        m_foreground = 0;
    m_windows.erase(handle);
    ++m_revision;
}

bool WindowManager::destroy(uint32_t window) {
    std::vector<uint32_t> ended;
    {
        std::lock_guard lock(m_mutex);
        if (!find(window))
            return false;
        destroyLocked(window, ended);
    }
    return true;
}

// Handles are gathered first, since destroyLocked erases from m_windows and would upset the loop
// over it. A child that went with its parent is simply not found when its turn comes. The end
// handler is not called for the process.
void WindowManager::destroyWindowsOfProcess(uint32_t processId) {
    std::lock_guard lock(m_mutex);
    std::vector<uint32_t> owned;
    for (const auto& [handle, window] : m_windows) {
        if (window.spec.processId == processId)
            owned.push_back(handle);
    }
    std::vector<uint32_t> ignored;
    for (uint32_t handle : owned)
        destroyLocked(handle, ignored);
}

// m_nextHandle is not reset, so generated handles go on counting instead of starting over with
// ones used before.
void WindowManager::clear() {
    std::lock_guard lock(m_mutex);
    m_windows.clear();
    m_topLevel.clear();
    m_foreground = 0;
    ++m_revision;
}

bool WindowManager::isWindow(uint32_t window) const {
    std::lock_guard lock(m_mutex);
    return find(window) != nullptr;
}

std::optional<WindowSpec> WindowManager::describe(uint32_t window) const {
    std::lock_guard lock(m_mutex);
    const auto* found = find(window);
    if (!found)
        return std::nullopt;
    return found->spec;
}

// A copy, from front to back, that later changes do not touch.
std::vector<uint32_t> WindowManager::topLevelWindows() const {
    std::lock_guard lock(m_mutex);
    return m_topLevel;
}

// Answers from the sibling list, which runs front to back, so next means further back and previous
// further forward. With siblings C, B, A the next of C is B, and its previous is 0. An unknown
// window, an unknown relation or no such neighbour gives 0; an owner is never reported.
uint32_t WindowManager::related(uint32_t handle, uint32_t relation) const {
    std::lock_guard lock(m_mutex);
    const auto* window = find(handle);
    if (!window)
        return 0;
    if (relation == ceapi::kGwChild)
        return window->children.empty() ? 0 : window->children.front();
    if (relation == ceapi::kGwOwner)
        return 0;
    const auto* siblings = siblingsOf(*window);
    if (!siblings || siblings->empty())
        return 0;
    auto it = std::find(siblings->begin(), siblings->end(), handle);
    switch (relation) {
    case ceapi::kGwHwndFirst:
        return siblings->front();
    case ceapi::kGwHwndLast:
        return siblings->back();
    case ceapi::kGwHwndNext:
        return it + 1 < siblings->end() ? *(it + 1) : 0;
    case ceapi::kGwHwndPrev:
        return it != siblings->begin() ? *(it - 1) : 0;
    default:
        return 0;
    }
}

// Takes the frame off the window's rectangle, which is in screen coordinates for child windows
// too. With a border, 10,10 to 110,60 shrinks to 11,11 to 109,59, and a caption then moves the top
// down by kCaptionHeight.
ceapi::Rect WindowManager::clientAreaOnScreen(const Window& window) const {
    ceapi::Rect r = window.spec.rect;
    if (window.spec.style & windowstyle::kBorder) {
        r.left += 1;
        r.top += 1;
        r.right -= 1;
        r.bottom -= 1;
    }
    // Compared with the whole mask, so a style with only some of the caption's bits gets no
    // caption.
    if ((window.spec.style & windowstyle::kCaption) == windowstyle::kCaption)
        r.top += kCaptionHeight;
    // A window smaller than its frame gets an empty client area instead of a negative size.
    r.right = std::max(r.right, r.left);
    r.bottom = std::max(r.bottom, r.top);
    return r;
}

// The same area as clientOrigin reports, moved to 0,0, so right and bottom are its width and
// height.
ceapi::Rect WindowManager::clientRect(uint32_t handle) const {
    std::lock_guard lock(m_mutex);
    const auto* window = find(handle);
    if (!window)
        return {};
    auto r = clientAreaOnScreen(*window);
    return {0, 0, r.right - r.left, r.bottom - r.top};
}

std::pair<int, int> WindowManager::clientOrigin(uint32_t handle) const {
    std::lock_guard lock(m_mutex);
    const auto* window = find(handle);
    if (!window)
        return {0, 0};
    auto r = clientAreaOnScreen(*window);
    return {r.left, r.top};
}

// nullopt stands for an unknown window as well as an unknown index. The casts keep the bits, so a
// style with its top bit set comes out negative.
std::optional<int32_t> WindowManager::windowValue(uint32_t handle, int index) const {
    std::lock_guard lock(m_mutex);
    const auto* window = find(handle);
    if (!window)
        return std::nullopt;
    const auto& s = window->spec;
    switch (index) {
    case ceapi::kGwlWndProc:
        return static_cast<int32_t>(s.windowProc);
    case ceapi::kGwlStyle:
        return static_cast<int32_t>(s.style);
    case ceapi::kGwlExStyle:
        return static_cast<int32_t>(s.exStyle);
    case ceapi::kGwlId:
        return static_cast<int32_t>(s.id);
    case ceapi::kGwlUserData:
        return static_cast<int32_t>(s.userData);
    default:
        return std::nullopt;
    }
}

std::optional<uint32_t> WindowManager::classValue(uint32_t handle, int index) const {
    std::lock_guard lock(m_mutex);
    const auto* window = find(handle);
    if (!window)
        return std::nullopt;
    switch (index) {
    case ceapi::kGclStyle:
        return window->spec.classStyle;
    case ceapi::kGclIcon:
        return window->spec.classIcon;
    case ceapi::kGclCursor:
        return window->spec.classCursor;
    default:
        return std::nullopt;
    }
}

// Runs with m_mutex held. After a close message the window reference is dead, so callers must not
// use it again. Text messages carry plain pointers of this process in lParam.
intptr_t WindowManager::defaultProcedure(Window& window, const WindowMessage& message,
                                         std::vector<uint32_t>& endedProcesses) {
    switch (message.message) {
    case kWmGetText: {
        auto* buffer = reinterpret_cast<char16_t*>(message.lParam);
        if (!buffer || message.wParam == 0)
            return 0;
        // wParam counts the terminating zero too: "Hello" with room for 4 copies "Hel", adds the
        // zero and returns 3. A room of 0 is turned away above because subtracting 1 would wrap
        // around.
        size_t units = std::min<size_t>(window.spec.text.size(), message.wParam - 1);
        std::memcpy(buffer, window.spec.text.data(), units * 2);
        buffer[units] = 0;
        return static_cast<intptr_t>(units);
    }
    case kWmGetTextLength:
        return static_cast<intptr_t>(window.spec.text.size());
    case kWmSetText: {
        auto* text = reinterpret_cast<const char16_t*>(message.lParam);
        window.spec.text = text ? std::u16string(text) : std::u16string();
        ++m_revision;
        return 1;
    }
    case kWmClose: {
        // Title and handle are copied first, because destroyLocked erases the window they belong
        // to.
        std::string title = protocol::Utf16ToUtf8(window.spec.text);
        uint32_t handle = window.spec.handle;
        destroyLocked(handle, endedProcesses);
        m_log.record("windows", "window " + hexWord(handle) + " \"" + title + "\" closed");
        return 0;
    }
    default:
        window.inbox.push_back(message);
        // Keeps the latest 256 messages; the next one pushes out the oldest.
        if (window.inbox.size() > 256)
            window.inbox.erase(window.inbox.begin());
        return 0;
    }
}

// Shared path of send and post. Without such a window it sets delivered to false and leaves result
// as the caller set it.
void WindowManager::deliver(uint32_t handle, const WindowMessage& message, intptr_t& result,
                            bool& delivered) {
    std::vector<uint32_t> ended;
    {
        std::lock_guard lock(m_mutex);
        Window* window = find(handle);
        delivered = window != nullptr;
        if (!window)
            return;
        result = defaultProcedure(*window, message, ended);
    }
    // The handler runs after the lock is released, so it can call back into the manager, for
    // example to destroy the process's other windows.
    for (uint32_t processId : ended) {
        m_log.record("windows", "main window of process " + hexWord(processId) +
                                    " closed; the application ends");
        if (m_applicationEnded)
            m_applicationEnded(processId);
    }
}

// Returns 0 for an unknown window too, which callers cannot tell from a message answered with 0.
intptr_t WindowManager::send(uint32_t window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    intptr_t result = 0;
    bool delivered = false;
    deliver(window, {message, wParam, lParam, false}, result, delivered);
    return result;
}

// Nothing is queued: the message is handled before this returns, so a posted close has already
// destroyed the window. Its only difference to send for the window is the flag stored with the
// message. False means that no such window exists or that the message is a refused text message.
bool WindowManager::post(uint32_t window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    // Posted text messages would hand the window a pointer that may be gone by
    // the time it is read; only the closing and plain messages are taken.
    if (message == kWmGetText || message == kWmSetText)
        return false;
    intptr_t result = 0;
    bool delivered = false;
    deliver(window, {message, wParam, lParam, true}, result, delivered);
    // Keyboard and mouse messages come with the input service's own log line.
    bool inputMessage = message >= 0x0100 && message <= 0x020E;
    // A close message has its own log line from defaultProcedure.
    if (delivered && message != kWmClose && !inputMessage) {
        char text[96];
        std::snprintf(text, sizeof text, "message 0x%04X (0x%zX, 0x%zX) posted to ", message,
                      static_cast<size_t>(wParam), static_cast<size_t>(lParam));
        m_log.record("windows", text + hexWord(window));
    }
    return delivered;
}

std::vector<WindowMessage> WindowManager::inbox(uint32_t window) const {
    std::lock_guard lock(m_mutex);
    const auto* found = find(window);
    return found ? found->inbox : std::vector<WindowMessage>{};
}

// Only the order of the lists changes: raising C in A, B, C gives C, A, B. When a child is raised,
// its top-level ancestor becomes the foreground window, not the child itself.
bool WindowManager::bringToTop(uint32_t handle) {
    std::lock_guard lock(m_mutex);
    Window* window = find(handle);
    if (!window)
        return false;
    // The window and each of its parents come to the front of their siblings.
    for (Window* w = window; w; w = w->spec.parent ? find(w->spec.parent) : nullptr) {
        auto& siblings = siblingsOf(*w);
        siblings.erase(std::remove(siblings.begin(), siblings.end(), w->spec.handle),
                       siblings.end());
        siblings.insert(siblings.begin(), w->spec.handle);
        if (!w->spec.parent)
            m_foreground = w->spec.handle;
    }
    ++m_revision;
    m_log.record("windows", "window " + hexWord(handle) + " brought to the top");
    return true;
}

bool WindowManager::setForeground(uint32_t handle) {
    return bringToTop(handle);
}

// The window last brought to the top counts as long as it exists; otherwise the frontmost visible
// top-level window is taken, or 0 if there is none.
uint32_t WindowManager::foreground() const {
    std::lock_guard lock(m_mutex);
    if (m_foreground && find(m_foreground))
        return m_foreground;
    for (uint32_t handle : m_topLevel) {
        if (m_windows.at(handle).spec.style & windowstyle::kVisible)
            return handle;
    }
    return 0;
}

// Descends from the top level to the deepest visible window under the point. Lists run front to
// back, so the first hit on a level is the topmost. A child is tried only after its parent was
// hit, so hidden parents hide their children, and parts of a child outside its parent are not
// found.
uint32_t WindowManager::windowAt(int x, int y) const {
    std::lock_guard lock(m_mutex);
    const std::vector<uint32_t>* level = &m_topLevel;
    uint32_t hit = 0;
    for (;;) {
        uint32_t next = 0;
        for (uint32_t handle : *level) {
            const auto& w = m_windows.at(handle);
            if ((w.spec.style & windowstyle::kVisible) && contains(w.spec.rect, x, y)) {
                next = handle;
                break;
            }
        }
        if (!next)
            return hit;
        hit = next;
        level = &m_windows.at(hit).children;
    }
}

void WindowManager::setApplicationEndHandler(std::function<void(uint32_t)> handler) {
    std::lock_guard lock(m_mutex);
    m_applicationEnded = std::move(handler);
}

// A caller can compare this with an earlier value to learn whether windows have changed. Messages
// that only go to an inbox do not raise it.
uint64_t WindowManager::revision() const {
    std::lock_guard lock(m_mutex);
    return m_revision;
}

// Draws siblings from back to front and each parent before its children, so what lies in front is
// painted last. draw runs with m_mutex held and must not call the manager's locking methods.
void WindowManager::forEachBackToFront(
    const std::function<void(const WindowSpec&, const ceapi::Rect&)>& draw) const {
    std::lock_guard lock(m_mutex);
    std::function<void(const std::vector<uint32_t>&, const ceapi::Rect&)> walk =
        [&](const std::vector<uint32_t>& level, const ceapi::Rect& clip) {
            for (auto it = level.rbegin(); it != level.rend(); ++it) {
                const auto& window = m_windows.at(*it);
                if (!(window.spec.style & windowstyle::kVisible))
                    continue;
                draw(window.spec, clip);
                auto client = clientAreaOnScreen(window);
                // Children are clipped to the parent's client area within all outer clips. Where
                // these do not meet, right may be less than left, and draw is still called, so it
                // has to cope with an empty clip.
                ceapi::Rect inner{std::max(client.left, clip.left), std::max(client.top, clip.top),
                                  std::min(client.right, clip.right),
                                  std::min(client.bottom, clip.bottom)};
                walk(window.children, inner);
            }
        };
    // The limits are halved so that the clip's width still fits: 1073741823 + 1073741824 is
    // exactly INT32_MAX.
    walk(m_topLevel, {INT32_MIN / 2, INT32_MIN / 2, INT32_MAX / 2, INT32_MAX / 2});
}

} // namespace kinglet::emulator
