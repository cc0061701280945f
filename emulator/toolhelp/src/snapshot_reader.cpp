/*
 * Reads a snapshot block through the device copy calls and never through a direct pointer. Opening
 * copies and checks the header once; later list lookups use that copy, while entries are fetched
 * from the block on demand. Cursor changes go to both, so a reader opened by a later call
 * continues the walk.
 */
#include "snapshot_reader.h"

#include "ceapi/memory.h"
#include "ceapi/process.h"

#include <type_traits>

namespace kinglet::toolhelp {

namespace {
template <class Header> auto& listIn(Header& header, List which) {
    using Byte = std::conditional_t<std::is_const_v<Header>, const unsigned char, unsigned char>;
    using Target =
        std::conditional_t<std::is_const_v<Header>, const ceapi::SnapshotList, ceapi::SnapshotList>;
    return *reinterpret_cast<Target*>(reinterpret_cast<Byte*>(&header) +
                                      static_cast<uint32_t>(which));
}
} // namespace

std::optional<SnapshotReader> SnapshotReader::open(ceapi::Handle snapshot) {
    ceapi::SnapshotHeader header{};
    // The two handle values are ruled out before the copy, and the signature is tested only after
    // the copy succeeded.
    if (snapshot == 0 || snapshot == ceapi::kInvalidHandle ||
        !CeCopyFromDevice(&header, snapshot, sizeof header) ||
        header.signature != ceapi::kSnapshotSignature) {
        SetLastError(ceapi::error::kInvalidHandle);
        return std::nullopt;
    }
    return SnapshotReader(snapshot, header);
}

const ceapi::SnapshotList& SnapshotReader::list(List which) const {
    return listIn(m_header, which);
}

bool SnapshotReader::entry(List which, uint32_t index, void* out, uint32_t entrySize) const {
    const ceapi::SnapshotList& l = list(which);
    if (index >= l.count)
        return false;
    // List offsets count from the block's start and entrySize is the stride: offset 0x100, size 36
    // and index 2 give block + 0x148.
    return CeCopyFromDevice(out, m_snapshot + l.offset + index * entrySize, entrySize) != 0;
}

void SnapshotReader::setCursor(List which, uint32_t cursor) {
    const uint32_t at =
        m_snapshot + static_cast<uint32_t>(which) + offsetof(ceapi::SnapshotList, cursor);
    CeCopyToDevice(at, &cursor, sizeof cursor);
    listIn(m_header, which).cursor = cursor;
}

} // namespace kinglet::toolhelp
