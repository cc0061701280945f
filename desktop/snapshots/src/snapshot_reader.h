// Reading the snapshot file's JSON as it is parsed, record by record, without
// building a document of the whole file.
#pragma once

#include <kinglet/snapshots/device_snapshot.h>
#include <string_view>

namespace kinglet::snapshots {

// Throws SnapshotError for text that is not a snapshot of this version. The
// format and the version come first, the device before the processes.
DeviceSnapshot ReadSnapshotJson(std::string_view text);

} // namespace kinglet::snapshots
