/*
 * Looks a path up with the platform's file search and copies the first match's times and size into
 * the caller's record. Nothing is written without a match, so the caller must pass a zeroed
 * record.
 */
#include "file_info.h"

#include "ceapi/files.h"
#include "kinglet/protocol/memory_records.h"

namespace kinglet::agent {
namespace {

// The high half is widened before the shift to keep its bits: high 1 and low 2 give 0x100000002.
uint64_t FileTimeValue(const ceapi::FileTime& time) {
    return (static_cast<uint64_t>(time.high) << 32) | time.low;
}

} // namespace

void FillFileInfo(const char16_t* path, std::byte* record) {
    ceapi::FindData found{};
    ceapi::Handle search = FindFirstFileW(path, &found);
    if (search == ceapi::kInvalidHandle) {
        return;
    }
    protocol::FileInfoRef info(record);
    info.SetCreationTime(FileTimeValue(found.creationTime));
    info.SetLastAccessTime(FileTimeValue(found.lastAccessTime));
    info.SetLastWriteTime(FileTimeValue(found.lastWriteTime));
    info.SetSizeHigh(found.sizeHigh);
    info.SetSizeLow(found.sizeLow);
    FindClose(search);
}

} // namespace kinglet::agent
