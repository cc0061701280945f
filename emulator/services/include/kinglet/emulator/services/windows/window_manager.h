#pragma once
// The device's windows: a tree of windows, each list of siblings in z-order
// (front first), with the text, class, values, rectangles, state and owner
// that the platform's window calls report. Messages are handled the way the
// windows' default procedure does: text messages read and set the text, and a
// close message destroys the window (and ends its application when it is
// that application's main window). Other messages are kept in the window's
// inbox, where a test or the log can see that they arrived.

#include "ceapi/types.h"
#include "kinglet/emulator/services/diagnostics/device_log.h"
#include "kinglet/emulator/services/display/framebuffer.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kinglet::emulator {

namespace windowstyle {
inline constexpr uint32_t kVisible = 0x10000000;
inline constexpr uint32_t kDisabled = 0x08000000;
inline constexpr uint32_t kCaption = 0x00C00000;
inline constexpr uint32_t kBorder = 0x00800000;
inline constexpr uint32_t kChild = 0x40000000;
} // namespace windowstyle

inline constexpr int kCaptionHeight = 14;

struct WindowSpec {
    uint32_t handle = 0; // 0: the manager picks one
    uint32_t parent = 0;
    std::u16string className;
    std::u16string text;
    uint32_t style = windowstyle::kVisible;
    uint32_t exStyle = 0;
    uint32_t windowProc = 0;
    uint32_t id = 0;
    uint32_t userData = 0;
    uint32_t classStyle = 0;
    uint32_t classIcon = 0;
    uint32_t classCursor = 0;
    ceapi::Rect rect{}; // screen coordinates
    uint32_t processId = 0;
    uint32_t threadId = 0;
    bool mainWindow = false; // the application's main window: closing it ends the application
    Rgb background{255, 255, 255};
};

struct WindowMessage {
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
    bool posted;
};

class WindowManager {
public:
    explicit WindowManager(DeviceLog& log) : m_log(log) {}

    // Adds the window in front of its siblings. 0 when the parent is unknown
    // or the handle is taken.
    uint32_t create(const WindowSpec& spec);
    // Destroys the window and its children; false for an unknown window.
    bool destroy(uint32_t window);
    void destroyWindowsOfProcess(uint32_t processId);
    void clear();

    bool isWindow(uint32_t window) const;
    std::optional<WindowSpec> describe(uint32_t window) const;
    std::vector<uint32_t> topLevelWindows() const; // z-order, front first
    // The platform's relations: first, last, next, previous sibling, owner, first child.
    uint32_t related(uint32_t window, uint32_t relation) const;
    ceapi::Rect clientRect(uint32_t window) const; // client coordinates
    // Screen position of the client area's top-left corner.
    std::pair<int, int> clientOrigin(uint32_t window) const;

    // Window values -4, -16, -20, -12, -21 and class values -26, -14, -12.
    std::optional<int32_t> windowValue(uint32_t window, int index) const;
    std::optional<uint32_t> classValue(uint32_t window, int index) const;

    // SendMessage: the message's result. For the get-text message lParam is
    // the address of a char16_t buffer of wParam units.
    intptr_t send(uint32_t window, uint32_t message, uintptr_t wParam, intptr_t lParam);
    bool post(uint32_t window, uint32_t message, uintptr_t wParam, intptr_t lParam);
    std::vector<WindowMessage> inbox(uint32_t window) const;

    bool bringToTop(uint32_t window);
    bool setForeground(uint32_t window);
    // The explicitly set foreground window, else the front visible top-level one.
    uint32_t foreground() const;
    // The deepest visible window under a screen point, 0 for the desktop.
    uint32_t windowAt(int x, int y) const;

    // Called, outside the manager's lock, with the process id when a main
    // window is closed.
    void setApplicationEndHandler(std::function<void(uint32_t processId)> handler);

    // Bumped by every change that alters the screen.
    uint64_t revision() const;
    // Every visible window, back to front, parents before their children, with
    // the clip rectangle its parents' client areas leave it.
    void forEachBackToFront(
        const std::function<void(const WindowSpec&, const ceapi::Rect& clip)>& draw) const;

private:
    struct Window {
        WindowSpec spec;
        std::vector<uint32_t> children; // front first
        std::vector<WindowMessage> inbox;
    };
    std::vector<uint32_t>& siblingsOf(const Window& window);
    const std::vector<uint32_t>* siblingsOf(const Window& window) const;
    const Window* find(uint32_t window) const;
    Window* find(uint32_t window);
    ceapi::Rect clientAreaOnScreen(const Window& window) const;
    void destroyLocked(uint32_t window, std::vector<uint32_t>& endedProcesses);
    intptr_t defaultProcedure(Window& window, const WindowMessage& message,
                              std::vector<uint32_t>& endedProcesses);
    void deliver(uint32_t window, const WindowMessage& message, intptr_t& result, bool& delivered);

    DeviceLog& m_log;
    mutable std::mutex m_mutex;
    std::map<uint32_t, Window> m_windows;
    std::vector<uint32_t> m_topLevel;
    uint32_t m_nextHandle = 0x7C000010;
    uint32_t m_foreground = 0;
    uint64_t m_revision = 1;
    std::function<void(uint32_t)> m_applicationEnded;
};

} // namespace kinglet::emulator
