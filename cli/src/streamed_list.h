// A list printed as the device sends it: a record's row is written as soon as
// the record has arrived whole, and no record is kept, so the time and memory
// are those of the reply itself. Only for a kind whose records arrive in the
// order it lists them in (lists::CDeviceListKind::ArrivesInListedOrder).
#pragma once

#include "kinglet/lists/device_list_kind.h"
#include "table_output.h"

#include <ostream>

namespace kinglet::cli {

enum class StreamedList {
    Whole,      // every row and the list's end were written
    Broken,     // the reply broke off: the rows before are written, no end
    OutOfOrder, // a record came before one already written: the rows before it, no end
};

// Sends the kind's request and writes the header and the rows of the records
// the kind lists, in `format` (CSV or JSON: the table format needs every row
// for its widths). A reply that breaks or comes out of order leaves the whole
// rows written before it and no end (no JSON closing bracket).
StreamedList PrintAsItArrives(lists::CDeviceListKind& kind, std::ostream& out, OutputFormat format);

} // namespace kinglet::cli
