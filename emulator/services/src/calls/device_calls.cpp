// Input, power, the board's kernel I/O controls, debug zones and the kernel
// debug output.
#include "ceapi/debugout.h"
#include "ceapi/debugzones.h"
#include "ceapi/input.h"
#include "ceapi/kernelio.h"
#include "ceapi/power.h"
#include "kinglet/emulator/services/diagnostics/debug_output.h"
#include "kinglet/protocol/text.h"
#include "service_call.h"

#include <cstdarg>
#include <cstdio>

using namespace kinglet::emulator;
using calls::enterServiceCall;
using calls::text;
namespace dev = kinglet::device;

CEAPI uint32_t SendInput(uint32_t count, const ceapi::InputEvent* events, int eventSize) {
    auto* services = enterServiceCall();
    if (!services)
        return 0;
    // The events are walked as an array, so the caller's structure size has to match this one
    // exactly. A null array passes only when count is zero.
    if (eventSize != static_cast<int>(sizeof(ceapi::InputEvent)) || (!events && count)) {
        return dev::fail(87, 0u);
    }
    return services->input().send(events, count);
}

CEAPI void keybd_event(uint8_t virtualKey, uint8_t scanCode, uint32_t flags, uint32_t) {
    if (auto* services = enterServiceCall())
        services->input().keyEvent(virtualKey, scanCode, flags);
}

CEAPI ceapi::Cursor LoadCursorW(ceapi::Handle instance, uint32_t cursorId) {
    auto* services = enterServiceCall();
    if (!services)
        return 0;
    uint32_t cursor = services->input().loadCursor(instance, cursorId);
    // A zero cursor from the input service means the load failed, and it is reported as error
    // 1402.
    return cursor ? cursor : dev::fail(1402, 0u);
}

CEAPI ceapi::Cursor SetCursor(ceapi::Cursor cursor) {
    auto* services = enterServiceCall();
    return services ? services->input().setCursor(cursor) : 0;
}

CEAPI int ShowCursor(int show) {
    auto* services = enterServiceCall();
    return services ? services->input().showCursor(show != 0) : 0;
}

// Hands the error code back as the return value instead of going through dev::fail, so 0 means
// success here and 120 means that no services are available.
CEAPI uint32_t SetSystemPowerState(const char16_t* stateName, uint32_t state, uint32_t options) {
    auto* services = enterServiceCall();
    if (!services)
        return 120;
    return services->power().setSystemPowerState(text(stateName), state, options);
}

CEAPI uint32_t GetSystemPowerState(char16_t* buffer, uint32_t bufferLength, uint32_t* flags) {
    auto* services = enterServiceCall();
    if (!services)
        return 120;
    auto name = services->power().stateName();
    // Written before the buffer is checked, so a caller whose buffer is too short still receives
    // the flags along with error 122.
    if (flags)
        *flags = services->power().stateFlags();
    if (buffer) {
        // The length counts char16_t units and must include the terminator: a name of 2 units
        // needs a bufferLength of 3. With a null buffer the name is skipped and the call succeeds.
        if (bufferLength < name.size() + 1)
            return 122;
        std::copy(name.begin(), name.end(), buffer);
        buffer[name.size()] = 0;
    }
    return 0;
}

CEAPI int KernelIoControl(uint32_t control, void* in, uint32_t inSize, void* out, uint32_t outSize,
                          uint32_t* returned) {
    auto* services = enterServiceCall();
    if (!services)
        return 0;
    uint32_t error = 0;
    // The board reports failure through its return value and puts the reason in error, which is
    // then raised for the caller. The board also receives the returned pointer as it came, without
    // it being cleared here first.
    if (!services->board().kernelIoControl(control, in, inSize, out, outSize, returned, error)) {
        return dev::fail(error, 0);
    }
    return 1;
}

// The address argument is unnamed and ignored; only process, module, mask and info reach the zone
// service.
CEAPI int SetDbgZone(uint32_t process, ceapi::Handle module, ceapi::Address, uint32_t zoneMask,
                     ceapi::DebugZoneInfo* info) {
    auto* services = enterServiceCall();
    if (!services)
        return 0;
    uint32_t error = 0;
    return services->zones().setZones(process, module, zoneMask, info, error) ? 1
                                                                              : dev::fail(error, 0);
}

CEAPI void NKDbgPrintfW(const char16_t* format, ...) {
    auto* services = enterServiceCall();
    if (!services || !format)
        return;
    va_list arguments;
    va_start(arguments, format);
    // The argument list is consumed here and has to be closed with va_end before the function
    // returns, so the text is built first and logged afterwards as UTF-8.
    std::u16string line = formatDebugText(format, arguments);
    va_end(arguments);
    services->log().record("debug", kinglet::protocol::Utf16ToUtf8(line));
}

CEAPI void OutputDebugStringW(const char16_t* message) {
    auto* services = enterServiceCall();
    if (!services || !message)
        return;
    // The message is logged as it stands, so percent signs in it are not expanded as they would be
    // by NKDbgPrintfW.
    services->log().record("debug", kinglet::protocol::Utf16ToUtf8(message));
}
