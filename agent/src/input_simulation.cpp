// CMD_SIMULATE_INPUT: a mode of the stream in which only 28-byte input event
// records arrive, each handed to the platform's input call, until one whose
// type is neither mouse nor keyboard (or the stream fails).
#include "ceapi/input.h"
#include "ceapi/process.h"
#include "command_handlers.h"
#include "kinglet/protocol/device_records.h"
#include "stream_io.h"

#include <cstring>

namespace kinglet::agent {
namespace {

// Level 1 of the eight-level scale, just below time-critical, so that the
// events are injected without delay while the mode lasts.
constexpr int kInputPriorityLevel = 1;

void ShowArrowCursor() {
    ceapi::Cursor arrow = LoadCursorW(0, ceapi::kIdcArrow);
    ceapi::Cursor previous = SetCursor(arrow);
    if (previous != 0) {
        SetCursor(previous);
    }
    ShowCursor(1);
}

void HideCursor() {
    ShowCursor(0);
    SetCursor(0);
}

} // namespace

int HandleSimulateInput(AgentSession& session, uint32_t, const uint8_t*) {
    // Remembered on the 0 to 255 scale: the agent's own priority (145) is no
    // level of the eight-level scale and could not be set back through it.
    const int previousPriority = CeGetThreadPriority(GetCurrentThread());
    SetThreadPriority(GetCurrentThread(), kInputPriorityLevel);
    ShowArrowCursor();

    for (;;) {
        protocol::InputEventRecord event;
        uint32_t got = 0;
        if (!ReadBytes(*session.stream, event.bytes().data(), protocol::InputEventLayout::kSize,
                       &got) ||
            got != protocol::InputEventLayout::kSize ||
            protocol::EndsInputSimulation(event.view())) {
            break;
        }
        ceapi::InputEvent input;
        static_assert(sizeof input == protocol::InputEventLayout::kSize);
        std::memcpy(&input, event.bytes().data(), sizeof input);
        SendInput(1, &input, sizeof input);
    }

    HideCursor();
    CeSetThreadPriority(GetCurrentThread(), previousPriority);
    return 1;
}

} // namespace kinglet::agent
