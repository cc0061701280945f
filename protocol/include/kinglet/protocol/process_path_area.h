// The path area of a process record (offset 636, 260 units): the executable's
// full path, NUL, then the command line, NUL.
#pragma once

#include "kinglet/protocol/process_record.h"

#include <string_view>

namespace kinglet::protocol {

inline constexpr uint32_t kPathAreaUnits = ProcessLayout::PathArea.units;

// Fills the path area of `record`.
//
// `commandLine` is the command line as the kernel keeps it: NUL-separated
// pieces ending in an empty piece (u"a\0b\0\0"); an empty view means the
// process has none. Each piece is written followed by one space; a piece that
// does not fit is cut so that its space lands in the last unit before the
// closing NUL. When there is no command line the path is followed by two NULs;
// when the path leaves no room (its length + 1 >= 260) nothing follows it, and
// a longer path is cut to 259 units. Units after the closing NUL are zeroed.
void PackProcessPathArea(ProcessRef record, std::u16string_view path,
                         std::u16string_view commandLine);

struct ProcessPathArea {
    WireText path;
    WireText commandLine; // empty when the area holds none
};

// Reads both strings back, each bounded by the area.
ProcessPathArea ReadProcessPathArea(const ProcessView& record);

} // namespace kinglet::protocol
