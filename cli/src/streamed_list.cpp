#include "streamed_list.h"

#include "list_row_writer.h"

#include <optional>

namespace kinglet::cli {

StreamedList PrintAsItArrives(lists::CDeviceListKind& kind, std::ostream& out,
                              OutputFormat format) {
    // The header waits for the first listed record (or the end), so that a
    // reply that breaks before any prints nothing, as a buffered list does.
    std::optional<ListRowWriter> rows;
    uint32_t lastKey = 0;
    bool ordered = true;
    const bool ended = kind.ReadList([&](const uint8_t* record) {
        // A key at or below the last one would sort before a row already
        // written, or replace its record (even one the filter leaves out),
        // which a stream cannot take back. Key 0 is never listed.
        const uint32_t key = kind.GetRecordKey(record);
        if (key == 0) {
            return true;
        }
        if (key <= lastKey) {
            ordered = false;
            return false;
        }
        lastKey = key;
        if (!kind.Lists(record)) {
            return true;
        }
        if (!rows) {
            rows.emplace(kind, out, format);
        }
        rows->Record(record);
        return true;
    });
    if (ended) {
        if (!rows) {
            rows.emplace(kind, out, format);
        }
        rows->Finish();
        return StreamedList::Whole;
    }
    if (rows) {
        rows->Flush();
    }
    return ordered ? StreamedList::Broken : StreamedList::OutOfOrder;
}

} // namespace kinglet::cli
