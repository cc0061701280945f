// Taking a snapshot: the same list requests the lists send, the process list
// first and then every kind for each listed process, over the list port.
#pragma once

#include <chrono>
#include <functional>
#include <kinglet/lists/list_link.h>
#include <kinglet/snapshots/device_snapshot.h>
#include <optional>
#include <string>

namespace kinglet::snapshots {

// Empty with `error` set when the link fails on the way; the device name,
// the device information record and the time are the caller's to fill.
std::optional<DeviceSnapshot> CaptureSnapshot(lists::IListLink& link, std::string& error);
// The same into `snapshot`, which the caller keeps: `processRead`, when set,
// hears of each process once all its lists are in, and the process stays at
// its place in `snapshot` (also when a later list fails). False with `error`.
bool CaptureInto(lists::IListLink& link, DeviceSnapshot& snapshot, std::string& error,
                 const std::function<void(const ProcessObjects&)>& processRead);

// One list of a kind (param: the process id, 0 for the process list) up to
// its end; false when the link failed or the list did not end in bounds.
bool ReadObjects(lists::IListLink& link, ObjectKind kind, uint32_t param, uint16_t architecture,
                 std::vector<RecordBytes>& records);

// A moment as the file keeps it: "2027-01-05T01:25:49Z".
std::string UtcTimeText(std::chrono::system_clock::time_point when);

} // namespace kinglet::snapshots
