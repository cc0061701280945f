/*
 * Converts between the device's variables record and an edit of two of its fields, with the serial
 * number passing through UTF-16 on its way between UTF-8 and code page 1252.
 */
#include "kinglet/tools/board_variable_edit.h"

#include "kinglet/link/requests.h"
#include "kinglet/protocol/text.h"

namespace kinglet::tools {

namespace wire = kinglet::protocol;

BoardVariableEdit EditOf(const protocol::BoardVariablesView& variables) {
    return {wire::Utf16ToUtf8(wire::Cp1252ToUtf16(wire::SerialNumberOf(variables))),
            variables.Options()};
}

void ApplyEdit(protocol::BoardVariablesRef variables, const BoardVariableEdit& edit) {
    wire::SetSerialNumber(variables, wire::Utf16ToCp1252(wire::Utf8ToUtf16(edit.serialNumber)));
    variables.SetOptions(edit.token);
}

std::optional<BoardVariableEdit> ReadBoardVariableEdit() {
    wire::BoardVariablesRecord record;
    // The first argument sets the direction: true fills the buffer from the device, false sends
    // it.
    if (!link::DevDeviceVariables(true, record.bytes())) {
        return std::nullopt;
    }
    return EditOf(record.view());
}

bool WriteBoardVariableEdit(const BoardVariableEdit& edit) {
    wire::BoardVariablesRecord record;
    if (!link::DevDeviceVariables(true, record.bytes())) {
        return false;
    }
    // Works on the record just read; a blank one would overwrite the device's other fields.
    ApplyEdit(record.ref(), edit);
    return link::DevDeviceVariables(false, record.bytes());
}

} // namespace kinglet::tools
