// InputSimulator: the "KbdMouse Simulator" without its window. While
// simulating it turns the desktop's mouse and key events into input event
// records: movements thinned to one per interval (the displacement of the
// ones left out carried by the next), buttons and the wheel at once, every
// key but the Ctrl+Alt+F1 that ends the simulation.
#pragma once

#include "kinglet/protocol/device_records.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

namespace kinglet::tools {

struct InputPoint {
    int x = 0;
    int y = 0;
};

enum class MouseAction { LeftDown, LeftUp, RightDown, RightUp };

// How a key event of the desktop was handled.
enum class KeyOutcome { NotSimulating, Sent, EndedSimulation };

class InputSimulator {
public:
    using RecordSink = std::function<void(const protocol::InputEventRecord&)>;
    // Sends the start request; false when the device refused it.
    using StartRequest = std::function<bool()>;

    static constexpr uint32_t kDefaultIntervalMs = 10;
    static constexpr std::string_view kSimulatingStatus =
        "Press Ctrl+Alt+F1 to exit simulation mode...";

    InputSimulator(StartRequest start, RecordSink sink)
        : m_start(std::move(start)), m_sink(std::move(sink)) {}

    // Asks the device to take input events; nothing when simulating already
    // or when the device refuses. The cursor position is where displacements
    // are first measured from.
    bool Begin(uint32_t intervalMs, InputPoint cursor);
    // Key releases for Shift, Ctrl and Alt, then the end record.
    void End();
    bool Simulating() const { return m_simulating; }
    // Cancel and Escape do not close the dialog while simulating.
    bool MayClose() const { return !m_simulating; }
    std::string_view StatusText() const { return m_simulating ? kSimulatingStatus : ""; }

    void MouseMove(InputPoint position, uint32_t nowMs);
    void MouseButton(MouseAction action, InputPoint position);
    void MouseWheel(int16_t delta, InputPoint position);
    // keystrokeInfo: bits 16 to 23 the scan code, bit 31 set for a release.
    // F1 pressed with Ctrl and Alt held ends the simulation instead of being
    // sent; so does the release of such an F1 whose press never arrived.
    KeyOutcome Key(uint16_t virtualKey, uint32_t keystrokeInfo, bool ctrlHeld, bool altHeld);

private:
    // Sends a mouse event with the displacement since the last position sent.
    void SendMouse(uint32_t flags, InputPoint position, int16_t wheelDelta = 0);

    StartRequest m_start;
    RecordSink m_sink;
    bool m_simulating = false;
    uint32_t m_intervalMs = kDefaultIntervalMs;
    uint32_t m_lastMoveMs = 0;
    bool m_f1Down = false; // a press of F1 was sent and not yet its release
    InputPoint m_lastSent;
};

// A simulator on the connected device's link: the start request, then each
// record written as it is (write failures are not reported).
InputSimulator DeviceInputSimulator();

} // namespace kinglet::tools
