// The snapshot file: one JSON document with a format name and a version, the
// device, the time, the device information record and every process with its
// objects. A record is an object of its wire fields by their protocol names
// (numbers, text, bytes as hexadecimal), so the file reads without the program.
// A file is outside input: every field is checked before a record is built,
// and a bad file is refused with the place and the field that is wrong.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <kinglet/lists/list_link.h>
#include <kinglet/snapshots/device_snapshot.h>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kinglet::snapshots {

inline constexpr std::string_view kSnapshotFormat = "kinglet-snapshot";
// Larger files are refused before they are read.
inline constexpr std::uintmax_t kMaxSnapshotFileBytes = std::uintmax_t{1} << 30;
// At most this many records in one list of the file.
inline constexpr std::size_t kMaxRecordsPerList = 1u << 20;

class SnapshotError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string SnapshotToJson(const DeviceSnapshot& snapshot);
// Throws SnapshotError for a document that is not a snapshot of this version.
DeviceSnapshot SnapshotFromJson(std::string_view text);

// Replaces the file whole (a failed write leaves the old file as it was).
bool SaveSnapshot(const std::filesystem::path& path, const DeviceSnapshot& snapshot,
                  std::string& error);
// Takes a snapshot over the list port and writes it, each process's text made
// on another thread while the next process's lists are read. `complete` fills
// in what the list port does not give (name, time, system information) before
// the file is written. Empty with `error` set when reading or writing failed.
std::optional<DeviceSnapshot>
CaptureAndSaveSnapshot(lists::IListLink& link, const std::filesystem::path& path,
                       const std::function<void(DeviceSnapshot&)>& complete, std::string& error);

// Empty with `error` naming the file and what is wrong with it.
std::optional<DeviceSnapshot> LoadSnapshot(const std::filesystem::path& path, std::string& error);

} // namespace kinglet::snapshots
