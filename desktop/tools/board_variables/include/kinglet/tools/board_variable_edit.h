// "Set Quillon Variables...": the two fields it edits, read from the device's
// record and written back into it with every other field as it was read.
#pragma once

#include "kinglet/protocol/device_records.h"

#include <cstdint>
#include <optional>
#include <string>

namespace kinglet::tools {

struct BoardVariableEdit {
    std::string serialNumber; // UTF-8; stored in the device's ANSI code page
    uint32_t token = 0;       // the options word
};

BoardVariableEdit EditOf(const protocol::BoardVariablesView& variables);
// At most 31 characters of the serial number and a zero byte; the token
// becomes the options word.
void ApplyEdit(protocol::BoardVariablesRef variables, const BoardVariableEdit& edit);

// Nothing when the record does not arrive.
std::optional<BoardVariableEdit> ReadBoardVariableEdit();
// Reads the record again, applies the edit and writes it back. False when the
// read failed (nothing is written then) or the write did not go out.
bool WriteBoardVariableEdit(const BoardVariableEdit& edit);

} // namespace kinglet::tools
