// A snapshot of the device on the other end of a link: every list, the device
// information record, the device's name and the time.
#pragma once

#include <filesystem>
#include <kinglet/link/device_link.h>
#include <kinglet/snapshots/device_snapshot.h>
#include <optional>
#include <string>

namespace kinglet::snapshots {

// Empty with `error` set when the link is not connected or fails on the way.
std::optional<DeviceSnapshot> TakeDeviceSnapshot(link::CDeviceLink& link, std::string& error);
// The same, written to a snapshot file as it is read.
std::optional<DeviceSnapshot>
SaveDeviceSnapshot(link::CDeviceLink& link, const std::filesystem::path& path, std::string& error);

} // namespace kinglet::snapshots
