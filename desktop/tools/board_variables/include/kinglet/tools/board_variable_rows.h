// The rows of "Show Quillon Variables...": every shown field of the board
// variables block, in the block's order.
#pragma once

#include "kinglet/protocol/device_records.h"
#include "kinglet/tools/name_value_rows.h"

namespace kinglet::tools {

// Where the block is kept in the board's physical memory and how much of it
// the show command reads.
inline constexpr uint32_t kBoardBlockPhysicalAddress = 0x40000;
inline constexpr uint32_t kBoardBlockReadSize = 0x40000;

NameValueRows BoardVariableRows(const protocol::BoardVariablesView& variables);

// Reads the block from the device's physical memory; empty when it did not
// arrive whole.
NameValueRows ReadBoardVariableRows();

} // namespace kinglet::tools
