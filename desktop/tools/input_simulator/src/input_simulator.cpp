#include "kinglet/tools/input_simulator.h"

#include "kinglet/link/requests.h"
#include "kinglet/tools/input_records.h"

namespace kinglet::tools {

bool InputSimulator::Begin(uint32_t intervalMs, InputPoint cursor) {
    if (m_simulating || !m_start || !m_start()) {
        return false;
    }
    m_simulating = true;
    m_f1Down = false;
    m_intervalMs = intervalMs;
    m_lastMoveMs = 0;
    m_lastSent = cursor;
    return true;
}

void InputSimulator::End() {
    if (!m_simulating) {
        return;
    }
    m_simulating = false;
    for (const uint16_t key : {kVkShift, kVkControl, kVkMenu}) {
        m_sink(KeyEventRecord(key, 0, true));
    }
    m_sink(EndOfSimulationRecord());
}

void InputSimulator::SendMouse(uint32_t flags, InputPoint position, int16_t wheelDelta) {
    m_sink(
        MouseEventRecord(flags, position.x - m_lastSent.x, position.y - m_lastSent.y, wheelDelta));
    m_lastSent = position;
}

void InputSimulator::MouseMove(InputPoint position, uint32_t nowMs) {
    // Movements inside the interval are left out; the next one sent carries
    // their displacement, measured from the last position sent.
    if (!m_simulating || nowMs - m_lastMoveMs <= m_intervalMs) {
        return;
    }
    SendMouse(kMouseMove, position);
    m_lastMoveMs = nowMs;
}

void InputSimulator::MouseButton(MouseAction action, InputPoint position) {
    if (!m_simulating) {
        return;
    }
    static constexpr uint32_t kFlags[] = {kMouseLeftDown, kMouseLeftUp, kMouseRightDown,
                                          kMouseRightUp};
    SendMouse(kFlags[static_cast<int>(action)], position);
}

void InputSimulator::MouseWheel(int16_t delta, InputPoint position) {
    if (m_simulating) {
        SendMouse(kMouseWheel, position, delta);
    }
}

KeyOutcome InputSimulator::Key(uint16_t virtualKey, uint32_t keystrokeInfo, bool ctrlHeld,
                               bool altHeld) {
    if (!m_simulating) {
        return KeyOutcome::NotSimulating;
    }
    const bool release = (keystrokeInfo & 0x80000000u) != 0;
    // An X desktop's keymap may keep the press of Ctrl+Alt+F1 to itself (a
    // console switch): then the release of an F1 whose press never came ends
    // the simulation as well.
    const bool ending = virtualKey == kVkF1 && ctrlHeld && altHeld && (!release || !m_f1Down);
    if (virtualKey == kVkF1) {
        m_f1Down = !release;
    }
    if (ending) {
        End();
        return KeyOutcome::EndedSimulation;
    }
    m_sink(
        KeyEventRecord(virtualKey, static_cast<uint16_t>((keystrokeInfo >> 16) & 0xFF), release));
    return KeyOutcome::Sent;
}

InputSimulator DeviceInputSimulator() {
    return InputSimulator(
        [] { return link::DevStartInputSimulation(); },
        [](const protocol::InputEventRecord& record) { link::DevSendInputRecord(record.bytes()); });
}

} // namespace kinglet::tools
