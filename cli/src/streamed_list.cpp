#include "streamed_list.h"

#include "list_row_writer.h"

#include <optional>

namespace kinglet::cli {

StreamedList PrintAsItArrives(lists::CDeviceListKind& kind, std::ostream& out,
                              OutputFormat format) {
    // The header waits for the first listed record (or the end), so that a
    // reply that breaks before any prints nothing, as a buffered list does.
    std::optional<ListRowWriter> rows;
    uint32_t lastKey = 0; // a listed record's key is above 0
    bool ordered = true;
    const bool ended = kind.ReadList([&](const uint8_t* record) {
        if (!kind.Lists(record)) {
            return true;
        }
        // A key at or below the last one would sort before a row already
        // written (or replace it), which a stream cannot take back.
        const uint32_t key = kind.GetRecordKey(record);
        if (key <= lastKey) {
            ordered = false;
            return false;
        }
        lastKey = key;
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
