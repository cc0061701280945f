// Windows and drawing: enumeration, text, values, rectangles, messages, the
// screen's metrics and device context, and the calls a screen capture needs.
// Implemented by: emulator/services (windows and screen).
#pragma once

#include "ceapi/types.h"

#include <cstdint>

namespace ceapi {

using Window = uint32_t;
using DeviceContext = uint32_t;
using GdiObject = uint32_t;

inline constexpr uint32_t kGwHwndFirst = 0;
inline constexpr uint32_t kGwHwndLast = 1;
inline constexpr uint32_t kGwHwndNext = 2;
inline constexpr uint32_t kGwHwndPrev = 3;
inline constexpr uint32_t kGwOwner = 4;
inline constexpr uint32_t kGwChild = 5;

inline constexpr uint32_t kWmClose = 0x0010;
inline constexpr uint32_t kWmGetText = 0x000D;
inline constexpr uint32_t kWmGetTextLength = 0x000E;
inline constexpr uint32_t kWmSetText = 0x000C;

inline constexpr int kGwlWndProc = -4;
inline constexpr int kGwlStyle = -16;
inline constexpr int kGwlExStyle = -20;
inline constexpr int kGwlId = -12;
inline constexpr int kGwlUserData = -21;
inline constexpr int kGclStyle = -26;
inline constexpr int kGclIcon = -14;
inline constexpr int kGclCursor = -12;

inline constexpr int kSmCxScreen = 0;
inline constexpr int kSmCyScreen = 1;

inline constexpr int kCapsBitsPixel = 12;
inline constexpr int kCapsNumColors = 24;

inline constexpr uint32_t kSrcCopy = 0x00CC0020;
inline constexpr uint32_t kBiRgb = 0;
inline constexpr uint32_t kBiBitFields = 3;
inline constexpr uint32_t kDibRgbColors = 0;

// Enumeration callback: nonzero goes on.
using EnumWindowsRoutine = int (*)(Window window, intptr_t parameter);

struct PaletteEntry {
    uint8_t red;
    uint8_t green;
    uint8_t blue;
    uint8_t flags;
};

struct BitmapInfoHeader {
    uint32_t size; // 40
    int32_t width;
    int32_t height; // positive: bottom-up rows
    uint16_t planes;
    uint16_t bitCount;
    uint32_t compression; // kBiRgb or kBiBitFields
    uint32_t sizeImage;
    int32_t xPelsPerMeter;
    int32_t yPelsPerMeter;
    uint32_t colorsUsed;
    uint32_t colorsImportant;
};
static_assert(sizeof(BitmapInfoHeader) == 40);

// Header and colour table (palette as blue, green, red, flags bytes per u32,
// or the three bit-field masks for kBiBitFields).
struct BitmapInfo {
    BitmapInfoHeader header;
    uint32_t colors[256];
};

} // namespace ceapi

// Top-level windows in z-order, front first. Nonzero unless the routine stopped it.
CEAPI int EnumWindows(ceapi::EnumWindowsRoutine routine, intptr_t parameter);
// The related window (kGw...), 0 when none.
CEAPI ceapi::Window GetWindow(ceapi::Window window, uint32_t relation);
CEAPI int IsWindow(ceapi::Window window);
CEAPI int IsWindowVisible(ceapi::Window window);
CEAPI int IsWindowEnabled(ceapi::Window window);
// The owning thread's id; the owning process's id into processId when given.
CEAPI uint32_t GetWindowThreadProcessId(ceapi::Window window, uint32_t* processId);
// Window values (kGwl...) and class values (kGcl...); 0 with error 1400 for a bad window.
CEAPI int32_t GetWindowLongW(ceapi::Window window, int index);
CEAPI uint32_t GetClassLongW(ceapi::Window window, int index);
CEAPI int GetWindowRect(ceapi::Window window, ceapi::Rect* rect); // screen coordinates
CEAPI int GetClientRect(ceapi::Window window, ceapi::Rect* rect); // client coordinates
// The class name into buffer (maxCount units with NUL); its length, 0 on failure.
CEAPI int GetClassNameW(ceapi::Window window, char16_t* buffer, int maxCount);
CEAPI int GetWindowTextW(ceapi::Window window, char16_t* buffer, int maxCount);
// Messages. kWmGetText: wParam is the buffer size in units, lParam the host
// address of the char16_t buffer; the result is the length copied.
CEAPI intptr_t SendMessageW(ceapi::Window window, uint32_t message, uintptr_t wParam,
                            intptr_t lParam);
CEAPI int PostMessageW(ceapi::Window window, uint32_t message, uintptr_t wParam, intptr_t lParam);
CEAPI int BringWindowToTop(ceapi::Window window);
CEAPI int SetForegroundWindow(ceapi::Window window);

CEAPI int GetSystemMetrics(int index);

// Drawing. GetDC(0) is the screen.
CEAPI ceapi::DeviceContext GetDC(ceapi::Window window);
CEAPI int ReleaseDC(ceapi::Window window, ceapi::DeviceContext context);
CEAPI int GetDeviceCaps(ceapi::DeviceContext context, int index);
// Entries of the system palette (8-bit screens); the count copied.
CEAPI uint32_t GetSystemPaletteEntries(ceapi::DeviceContext context, uint32_t start, uint32_t count,
                                       ceapi::PaletteEntry* entries);
// A bitmap whose pixel memory the caller reads through *bits (host memory owned
// by the bitmap until DeleteObject). 0 on failure.
CEAPI ceapi::GdiObject CreateDIBSection(ceapi::DeviceContext context, const ceapi::BitmapInfo* info,
                                        uint32_t usage, void** bits, ceapi::Handle section,
                                        uint32_t offset);
CEAPI ceapi::DeviceContext CreateCompatibleDC(ceapi::DeviceContext context);
// The previously selected object of that kind, 0 on failure.
CEAPI ceapi::GdiObject SelectObject(ceapi::DeviceContext context, ceapi::GdiObject object);
CEAPI int BitBlt(ceapi::DeviceContext destination, int x, int y, int width, int height,
                 ceapi::DeviceContext source, int sourceX, int sourceY, uint32_t rop);
CEAPI int DeleteDC(ceapi::DeviceContext context);
CEAPI int DeleteObject(ceapi::GdiObject object);
