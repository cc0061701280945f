/*
 * Turns a desktop key event into the virtual-key code and the keystroke information that the
 * device expects. The key code is tried first, by ranges and then by table, and the raw X key code
 * is a fallback for function keys. Both public functions derive the scan code through ScanCodeOf,
 * and nothing here keeps state.
 */
#include "virtual_keys.h"

#include <utility>
#include <wx/defs.h>

namespace kinglet::tools {

namespace {

// Keys outside the ranges that VirtualKeyOf computes. Several desktop codes may share one device
// code: both Enter keys give 0x0D.
constexpr std::pair<int, uint16_t> kNamedKeys[] = {
    {WXK_BACK, 0x08},
    {WXK_TAB, 0x09},
    {WXK_RETURN, 0x0D},
    {WXK_NUMPAD_ENTER, 0x0D},
    {WXK_SHIFT, 0x10},
    {WXK_CONTROL, 0x11},
    {WXK_ALT, 0x12},
    {WXK_PAUSE, 0x13},
    {WXK_CAPITAL, 0x14},
    {WXK_ESCAPE, 0x1B},
    {WXK_SPACE, 0x20},
    {WXK_PAGEUP, 0x21},
    {WXK_PAGEDOWN, 0x22},
    {WXK_END, 0x23},
    {WXK_HOME, 0x24},
    {WXK_LEFT, 0x25},
    {WXK_UP, 0x26},
    {WXK_RIGHT, 0x27},
    {WXK_DOWN, 0x28},
    {WXK_INSERT, 0x2D},
    {WXK_DELETE, 0x2E},
    {WXK_WINDOWS_LEFT, 0x5B},
    {WXK_WINDOWS_RIGHT, 0x5C},
    {WXK_MULTIPLY, 0x6A},
    {WXK_ADD, 0x6B},
    {WXK_SUBTRACT, 0x6D},
    {WXK_DECIMAL, 0x6E},
    {WXK_DIVIDE, 0x6F},
    {WXK_NUMPAD_MULTIPLY, 0x6A},
    {WXK_NUMPAD_ADD, 0x6B},
    {WXK_NUMPAD_SUBTRACT, 0x6D},
    {WXK_NUMPAD_DECIMAL, 0x6E},
    {WXK_NUMPAD_DIVIDE, 0x6F},
    {WXK_NUMLOCK, 0x90},
    {WXK_SCROLL, 0x91},
    {';', 0xBA},
    {'=', 0xBB},
    {',', 0xBC},
    {'-', 0xBD},
    {'.', 0xBE},
    {'/', 0xBF},
    {'`', 0xC0},
    {'[', 0xDB},
    {'\\', 0xDC},
    {']', 0xDD},
    {'\'', 0xDE},
};

// PC scan codes of F1 to F10, F11 and F12.
uint16_t FunctionKeyOfScanCode(uint32_t scanCode) {
    // F1 to F10 are consecutive, so 0x44 gives 0x79.
    if (scanCode >= 0x3B && scanCode <= 0x44) {
        return static_cast<uint16_t>(0x70 + scanCode - 0x3B);
    }
    if (scanCode == 0x57 || scanCode == 0x58) {
        return static_cast<uint16_t>(0x7A + scanCode - 0x57);
    }
    return 0;
}

// X key codes start at 8, so 67 becomes 0x3B. Anything outside 8 to 263 gives 0, which keeps the
// result within one byte.
uint32_t ScanCodeOf(uint32_t rawKeyFlags) {
    return rawKeyFlags >= 8 && rawKeyFlags < 8 + 256 ? rawKeyFlags - 8 : 0;
}

} // namespace

uint16_t VirtualKeyOf(int wxKeyCode, uint32_t rawKeyFlags) {
    if ((wxKeyCode >= 'A' && wxKeyCode <= 'Z') || (wxKeyCode >= '0' && wxKeyCode <= '9')) {
        return static_cast<uint16_t>(wxKeyCode);
    }
    if (wxKeyCode >= 'a' && wxKeyCode <= 'z') {
        return static_cast<uint16_t>(wxKeyCode - 'a' + 'A');
    }
    if (wxKeyCode >= WXK_F1 && wxKeyCode <= WXK_F24) {
        return static_cast<uint16_t>(0x70 + (wxKeyCode - WXK_F1));
    }
    if (wxKeyCode >= WXK_NUMPAD0 && wxKeyCode <= WXK_NUMPAD9) {
        return static_cast<uint16_t>(0x60 + (wxKeyCode - WXK_NUMPAD0));
    }
    for (const auto& [code, virtualKey] : kNamedKeys) {
        if (code == wxKeyCode) {
            return virtualKey;
        }
    }
    // Reached only when the key code is unknown, so a known code is never overridden.
    return FunctionKeyOfScanCode(ScanCodeOf(rawKeyFlags));
}

uint32_t KeystrokeInfoOf(uint32_t rawKeyFlags, bool release) {
    // X key code 38 released gives 0xC01E0001: scan code 0x1E, bits 30 and 31 for a key that was
    // down and is now up, and a repeat count of 1.
    return (ScanCodeOf(rawKeyFlags) << 16) | (release ? 0xC0000000u : 0) | 1u;
}

} // namespace kinglet::tools
