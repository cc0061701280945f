#pragma once
// Reading a kernel snapshot block from the caller's memory: its header, its
// entries by index, and the cursor that tool-help keeps in it per list.

#include "ceapi/snapshot.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace kinglet::toolhelp {

// Which list of the block: the byte offset of its SnapshotList in the header.
enum class List : uint32_t {
    Processes = offsetof(ceapi::SnapshotHeader, processes),
    Threads = offsetof(ceapi::SnapshotHeader, threads),
    Modules = offsetof(ceapi::SnapshotHeader, modules),
    HeapLists = offsetof(ceapi::SnapshotHeader, heapLists),
    HeapEntries = offsetof(ceapi::SnapshotHeader, heapEntries),
};

class SnapshotReader {
public:
    // Null (last error 6) when the handle is no snapshot block.
    static std::optional<SnapshotReader> open(ceapi::Handle snapshot);

    const ceapi::SnapshotList& list(List which) const;
    // Copies entry `index` of the list (entrySize bytes); false past the end.
    bool entry(List which, uint32_t index, void* out, uint32_t entrySize) const;
    void setCursor(List which, uint32_t cursor);

private:
    SnapshotReader(ceapi::Handle snapshot, const ceapi::SnapshotHeader& header)
        : m_snapshot(snapshot), m_header(header) {}

    ceapi::Handle m_snapshot;
    ceapi::SnapshotHeader m_header;
};

} // namespace kinglet::toolhelp
