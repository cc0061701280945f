/*
 * Builds the records for mouse events, key events and the end of a simulation. Each function
 * creates a new record, writes its fields through a view onto the record's bytes and returns it by
 * value, so no state is shared between calls.
 */
#include "kinglet/tools/input_records.h"

namespace kinglet::tools {

namespace wire = kinglet::protocol;

protocol::InputEventRecord MouseEventRecord(uint32_t flags, int32_t dx, int32_t dy,
                                            int16_t wheelDelta) {
    wire::InputEventRecord record;
    wire::MouseInputRef mouse(record.bytes().data());
    mouse.SetType(wire::kInputMouse);
    mouse.SetDx(dx);
    mouse.SetDy(dy);
    // Widening to a signed 32-bit value first keeps the sign: -120 becomes 0xFFFFFF88, not
    // 0x0000FF88.
    mouse.SetMouseData(static_cast<uint32_t>(int32_t{wheelDelta}));
    mouse.SetFlags(flags);
    return record;
}

protocol::InputEventRecord KeyEventRecord(uint16_t virtualKey, uint16_t scanCode, bool release) {
    wire::InputEventRecord record;
    wire::KeyboardInputRef key(record.bytes().data());
    key.SetType(wire::kInputKeyboard);
    key.SetVirtualKey(virtualKey);
    key.SetScanCode(scanCode);
    // A press is the absence of the key-up flag.
    key.SetFlags(release ? wire::kKeyEventKeyUp : 0);
    return record;
}

protocol::InputEventRecord EndOfSimulationRecord() {
    wire::InputEventRecord record;
    record.ref().SetType(wire::kInputEnd);
    return record;
}

} // namespace kinglet::tools
