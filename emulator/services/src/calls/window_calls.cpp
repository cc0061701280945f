// Windows, the screen and drawing: the window manager's and the screen's
// platform calls.
#include "ceapi/windows.h"
#include "service_call.h"

#include <algorithm>
#include <cstring>
#include <optional>

using namespace kinglet::emulator;
using calls::enterServiceCall;
namespace dev = kinglet::device;

namespace {

// Error 1400 is the platform's code for an invalid window handle.
constexpr uint32_t kInvalidWindow = 1400;

// Copies at most maxCount - 1 units, adds a terminator and returns the count without it. "Notes"
// with maxCount 4 gives "Not" and 3. A null buffer or a count below 1 returns 0 and writes
// nothing; that check also keeps maxCount - 1 from going negative and turning into a huge size_t.
int copyText(const std::u16string& text, char16_t* buffer, int maxCount) {
    if (!buffer || maxCount <= 0)
        return 0;
    size_t units = std::min<size_t>(text.size(), static_cast<size_t>(maxCount) - 1);
    // The count is in 16-bit units while memcpy takes bytes, hence the factor 2.
    std::memcpy(buffer, text.data(), units * 2);
    buffer[units] = 0;
    return static_cast<int>(units);
}

// The description of a window the calls read; none for an unknown window
// (with the platform's error set) or outside a service call.
std::optional<WindowSpec> describedWindow(ceapi::Window window) {
    auto* services = enterServiceCall();
    if (!services)
        return std::nullopt;
    auto spec = services->windows().describe(window);
    if (!spec)
        dev::setLastError(kInvalidWindow);
    return spec;
}

} // namespace

// A routine that returns 0 stops the walk and makes the whole call return 0. No error is set for
// that here, which tells it apart from a null routine, which fails with 87.
CEAPI int EnumWindows(ceapi::EnumWindowsRoutine routine, intptr_t parameter) {
    auto* services = enterServiceCall();
    if (!services)
        return 0;
    if (!routine)
        return dev::fail(87, 0);
    // The routine runs without any lock held; it may call back in.
    for (uint32_t window : services->windows().topLevelWindows()) {
        if (!routine(window, parameter))
            return 0;
    }
    return 1;
}

// The handle is checked first so that a bad window reports 1400. A 0 from related() is passed on
// as it is, without an error being set here.
CEAPI ceapi::Window GetWindow(ceapi::Window window, uint32_t relation) {
    auto* services = enterServiceCall();
    if (!services)
        return 0;
    if (!services->windows().isWindow(window))
        return dev::fail(kInvalidWindow, 0u);
    return services->windows().related(window, relation);
}

// An unknown window is a normal answer here, not a failure, so 1400 is not set.
CEAPI int IsWindow(ceapi::Window window) {
    auto* services = enterServiceCall();
    return services && services->windows().isWindow(window) ? 1 : 0;
}

// Tests the style bit of this one window; the state of its parents is not looked at here. An
// unknown window counts as not visible.
CEAPI int IsWindowVisible(ceapi::Window window) {
    auto* services = enterServiceCall();
    if (!services)
        return 0;
    auto spec = services->windows().describe(window);
    return spec && (spec->style & windowstyle::kVisible) ? 1 : 0;
}

// An unknown window gives 0, the same result as a disabled one, and sets no error here.
CEAPI int IsWindowEnabled(ceapi::Window window) {
    auto* services = enterServiceCall();
    if (!services)
        return 0;
    auto spec = services->windows().describe(window);
    return spec && !(spec->style & windowstyle::kDisabled) ? 1 : 0;
}

CEAPI uint32_t GetWindowThreadProcessId(ceapi::Window window, uint32_t* processId) {
    auto spec = describedWindow(window);
    if (!spec)
        return 0;
    if (processId)
        *processId = spec->processId;
    return spec->threadId;
}

// A stored value may itself be 0, so the result alone does not show failure. An index for which
// the window manager has no value fails with 87, a bad window with 1400.
CEAPI int32_t GetWindowLongW(ceapi::Window window, int index) {
    auto* services = enterServiceCall();
    if (!services)
        return 0;
    if (!services->windows().isWindow(window))
        return dev::fail(kInvalidWindow, 0);
    auto value = services->windows().windowValue(window, index);
    return value ? *value : dev::fail(87, 0);
}

// Follows the same pattern as GetWindowLongW, but asks for a value of the window's class and
// returns it unsigned.
CEAPI uint32_t GetClassLongW(ceapi::Window window, int index) {
    auto* services = enterServiceCall();
    if (!services)
        return 0;
    if (!services->windows().isWindow(window))
        return dev::fail(kInvalidWindow, 0u);
    auto value = services->windows().classValue(window, index);
    return value ? *value : dev::fail(87, 0u);
}

CEAPI int GetWindowRect(ceapi::Window window, ceapi::Rect* rect) {
    auto spec = describedWindow(window);
    if (!spec)
        return 0;
    if (!rect)
        return dev::fail(87, 0);
    *rect = spec->rect;
    return 1;
}

// The client area comes from its own query rather than from the description GetWindowRect uses. On
// failure *rect is not written.
CEAPI int GetClientRect(ceapi::Window window, ceapi::Rect* rect) {
    auto* services = enterServiceCall();
    if (!services)
        return 0;
    if (!services->windows().isWindow(window))
        return dev::fail(kInvalidWindow, 0);
    if (!rect)
        return dev::fail(87, 0);
    *rect = services->windows().clientRect(window);
    return 1;
}

CEAPI int GetClassNameW(ceapi::Window window, char16_t* buffer, int maxCount) {
    auto spec = describedWindow(window);
    return spec ? copyText(spec->className, buffer, maxCount) : 0;
}

CEAPI int GetWindowTextW(ceapi::Window window, char16_t* buffer, int maxCount) {
    auto spec = describedWindow(window);
    return spec ? copyText(spec->text, buffer, maxCount) : 0;
}

// The result of the message is returned unchanged and may be 0, so a caller can't tell it from a
// failed call by the value alone.
CEAPI intptr_t SendMessageW(ceapi::Window window, uint32_t message, uintptr_t wParam,
                            intptr_t lParam) {
    auto* services = enterServiceCall();
    if (!services)
        return 0;
    if (!services->windows().isWindow(window))
        return dev::fail(kInvalidWindow, intptr_t{0});
    return services->windows().send(window, message, wParam, lParam);
}

// There is no separate window check: a false from post() is reported as an invalid window,
// whatever its cause.
CEAPI int PostMessageW(ceapi::Window window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    auto* services = enterServiceCall();
    if (!services)
        return 0;
    return services->windows().post(window, message, wParam, lParam) ? 1
                                                                     : dev::fail(kInvalidWindow, 0);
}

CEAPI int BringWindowToTop(ceapi::Window window) {
    auto* services = enterServiceCall();
    if (!services)
        return 0;
    return services->windows().bringToTop(window) ? 1 : dev::fail(kInvalidWindow, 0);
}

CEAPI int SetForegroundWindow(ceapi::Window window) {
    auto* services = enterServiceCall();
    if (!services)
        return 0;
    return services->windows().setForeground(window) ? 1 : dev::fail(kInvalidWindow, 0);
}

// The screen's width and height are the two metrics answered. Another index returns 0 without an
// error, so a caller can't tell "not known" from a real 0.
CEAPI int GetSystemMetrics(int index) {
    auto* services = enterServiceCall();
    if (!services)
        return 0;
    switch (index) {
    case ceapi::kSmCxScreen:
        return services->screen().width();
    case ceapi::kSmCyScreen:
        return services->screen().height();
    default:
        return 0;
    }
}

// Window 0 skips the check because the platform uses it to ask for the screen as a whole; a
// nonzero handle must name an existing window.
CEAPI ceapi::DeviceContext GetDC(ceapi::Window window) {
    auto* services = enterServiceCall();
    if (!services)
        return 0;
    if (window && !services->windows().isWindow(window))
        return dev::fail(kInvalidWindow, 0u);
    return services->gdi().getDC(window);
}

// The window argument is ignored: the context alone decides what is released.
CEAPI int ReleaseDC(ceapi::Window, ceapi::DeviceContext context) {
    auto* services = enterServiceCall();
    return services && services->gdi().releaseDC(context) ? 1 : 0;
}

// A capability that the drawing service can't give becomes 0, the same as one whose value is 0,
// and no error is set here.
CEAPI int GetDeviceCaps(ceapi::DeviceContext context, int index) {
    auto* services = enterServiceCall();
    if (!services)
        return 0;
    return services->gdi().deviceCaps(context, index).value_or(0);
}

CEAPI uint32_t GetSystemPaletteEntries(ceapi::DeviceContext context, uint32_t start, uint32_t count,
                                       ceapi::PaletteEntry* entries) {
    auto* services = enterServiceCall();
    if (!services)
        return 0;
    return services->gdi().systemPaletteEntries(context, start, count, entries);
}

// The context, the usage, the section handle and the offset are ignored, so a section passed by
// the caller does not back the pixels. The bitmap is described by info alone, and bits is handed
// on to receive the pixel address.
CEAPI ceapi::GdiObject CreateDIBSection(ceapi::DeviceContext, const ceapi::BitmapInfo* info,
                                        uint32_t, void** bits, ceapi::Handle, uint32_t) {
    auto* services = enterServiceCall();
    if (!services)
        return 0;
    if (!info)
        return dev::fail(87, 0u);
    uint32_t bitmap = services->gdi().createDibSection(*info, bits);
    return bitmap ? bitmap : dev::fail(87, 0u);
}

// A 0 from the drawing service is reported as error 6, the platform's invalid handle.
CEAPI ceapi::DeviceContext CreateCompatibleDC(ceapi::DeviceContext context) {
    auto* services = enterServiceCall();
    if (!services)
        return 0;
    uint32_t created = services->gdi().createCompatibleDC(context);
    return created ? created : dev::fail(6, 0u);
}

// Returns the object that was selected before, so that the caller can select it again when it is
// done. A 0 means failure and becomes error 6.
CEAPI ceapi::GdiObject SelectObject(ceapi::DeviceContext context, ceapi::GdiObject object) {
    auto* services = enterServiceCall();
    if (!services)
        return 0;
    uint32_t previous = services->gdi().selectObject(context, object);
    return previous ? previous : dev::fail(6, 0u);
}

// A false from bitBlt() becomes error 87 whatever its cause, so the code does not tell a bad
// context from a bad rectangle.
CEAPI int BitBlt(ceapi::DeviceContext destination, int x, int y, int width, int height,
                 ceapi::DeviceContext source, int sourceX, int sourceY, uint32_t rop) {
    auto* services = enterServiceCall();
    if (!services)
        return 0;
    return services->gdi().bitBlt(destination, x, y, width, height, source, sourceX, sourceY, rop)
               ? 1
               : dev::fail(87, 0);
}

// Failure is shown by the 0 result alone; unlike the creating calls, no error is set here for a
// context that could not be deleted.
CEAPI int DeleteDC(ceapi::DeviceContext context) {
    auto* services = enterServiceCall();
    return services && services->gdi().deleteDC(context) ? 1 : 0;
}

CEAPI int DeleteObject(ceapi::GdiObject object) {
    auto* services = enterServiceCall();
    return services && services->gdi().deleteObject(object) ? 1 : 0;
}
