// Stand-ins for the device services that the emulator core alone does not
// offer (registry, object-store files, windows and drawing, input, device
// manager, board I/O controls, debug zones, debug output), so that the agent
// loads on the core hosted in a test process. Every call fails as the platform
// reports a call it does not implement (error 120) and changes nothing.
//
// The test opens this library into the global scope after kinglet_device is
// in it: where the device library defines a call itself, its definition comes
// first in the lookup and this one is never used.
#include <cstdint>

extern "C" void SetLastError(uint32_t error);

namespace {
constexpr uint32_t kCallNotImplemented = 120;
constexpr uintptr_t kInvalidHandle = 0xFFFFFFFF;

uintptr_t NotImplemented(uintptr_t failure) {
    SetLastError(kCallNotImplemented);
    return failure;
}
} // namespace

// The symbols are found by name only; the argument lists do not matter to a
// call that looks at none of them.
#define KINGLET_ABSENT(name, failure)                                                              \
    extern "C" __attribute__((visibility("default"))) uintptr_t name(...) {                        \
        return NotImplemented(failure);                                                            \
    }

KINGLET_ABSENT(ActivateDeviceEx, 0)
KINGLET_ABSENT(DeactivateDevice, 0)
KINGLET_ABSENT(CreateFileW, kInvalidHandle)
KINGLET_ABSENT(DeviceIoControl, 0)
KINGLET_ABSENT(FindFirstFileW, kInvalidHandle)
KINGLET_ABSENT(FindFirstFileExW, kInvalidHandle)
KINGLET_ABSENT(FindNextFileW, 0)
KINGLET_ABSENT(FindClose, 0)
KINGLET_ABSENT(KernelIoControl, 0)
KINGLET_ABSENT(SetDbgZone, 0)
KINGLET_ABSENT(NKDbgPrintfW, 0)
KINGLET_ABSENT(RegOpenKeyExW, kCallNotImplemented)
KINGLET_ABSENT(RegCreateKeyExW, kCallNotImplemented)
KINGLET_ABSENT(RegCloseKey, kCallNotImplemented)
KINGLET_ABSENT(RegQueryValueExW, kCallNotImplemented)
KINGLET_ABSENT(RegSetValueExW, kCallNotImplemented)
KINGLET_ABSENT(RegEnumKeyExW, kCallNotImplemented)
KINGLET_ABSENT(RegEnumValueW, kCallNotImplemented)
KINGLET_ABSENT(RegQueryInfoKeyW, kCallNotImplemented)
KINGLET_ABSENT(RegFlushKey, kCallNotImplemented)
KINGLET_ABSENT(SendInput, 0)
KINGLET_ABSENT(keybd_event, 0)
KINGLET_ABSENT(LoadCursorW, 0)
KINGLET_ABSENT(SetCursor, 0)
KINGLET_ABSENT(ShowCursor, 0)
KINGLET_ABSENT(EnumWindows, 0)
KINGLET_ABSENT(GetWindow, 0)
KINGLET_ABSENT(IsWindow, 0)
KINGLET_ABSENT(IsWindowVisible, 0)
KINGLET_ABSENT(IsWindowEnabled, 0)
KINGLET_ABSENT(GetWindowThreadProcessId, 0)
KINGLET_ABSENT(GetWindowLongW, 0)
KINGLET_ABSENT(GetClassLongW, 0)
KINGLET_ABSENT(GetWindowRect, 0)
KINGLET_ABSENT(GetClientRect, 0)
KINGLET_ABSENT(GetClassNameW, 0)
KINGLET_ABSENT(SendMessageW, 0)
KINGLET_ABSENT(PostMessageW, 0)
KINGLET_ABSENT(BringWindowToTop, 0)
KINGLET_ABSENT(GetSystemMetrics, 0)
KINGLET_ABSENT(GetDC, 0)
KINGLET_ABSENT(ReleaseDC, 0)
KINGLET_ABSENT(GetDeviceCaps, 0)
KINGLET_ABSENT(GetSystemPaletteEntries, 0)
KINGLET_ABSENT(CreateDIBSection, 0)
KINGLET_ABSENT(CreateCompatibleDC, 0)
KINGLET_ABSENT(SelectObject, 0)
KINGLET_ABSENT(BitBlt, 0)
KINGLET_ABSENT(DeleteDC, 0)
KINGLET_ABSENT(DeleteObject, 0)
