// Input simulation: after its request the stream carries bare input event
// records (no headers) until one of another type ends the mode.
#include "kinglet/link/requests.h"
#include "kinglet/protocol/command_catalogue.h"
#include "link_io.h"

namespace kinglet::link {

using namespace detail;
using namespace protocol;

namespace {

constexpr uint32_t kMouseEvent = 0;
constexpr uint32_t kKeyboardEvent = 1;
constexpr uint32_t kKeyRelease = 2;

} // namespace

bool DevStartInputSimulation() {
    return Notify(CMD_SIMULATE_INPUT, 0);
}

platman::Status DevSendInputRecord(std::span<const std::byte, kInputEventSize> record) {
    CDeviceLink* link = ConnectedLink();
    if (!link)
        return platman::kFail;
    uint32_t written = 0;
    return link->Write(record.data(), kInputEventSize, &written);
}

platman::Status DevSendKey(uint16_t virtualKey, uint16_t scanCode, bool keyUp) {
    KeyboardInputRecord record; // time and extra information stay 0
    KeyboardInputRef key = record.ref();
    key.SetType(kKeyboardEvent);
    key.SetVirtualKey(virtualKey);
    key.SetScanCode(scanCode);
    key.SetFlags(keyUp ? kKeyRelease : 0);
    return DevSendInputRecord(record.bytes());
}

platman::Status DevSendMouse(uint32_t flags, int32_t dx, int32_t dy, uint32_t wheelDelta) {
    MouseInputRecord record; // time and extra information stay 0
    MouseInputRef mouse = record.ref();
    mouse.SetType(kMouseEvent);
    mouse.SetDx(dx);
    mouse.SetDy(dy);
    mouse.SetMouseData(static_cast<uint32_t>(int32_t{static_cast<int16_t>(wheelDelta & 0xFFFF)}));
    mouse.SetFlags(flags);
    return DevSendInputRecord(record.bytes());
}

} // namespace kinglet::link
