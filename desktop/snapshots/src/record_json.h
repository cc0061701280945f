// One wire record as a JSON object of its declared fields, and back.
#pragma once

#include <kinglet/protocol/field.h>
#include <kinglet/snapshots/device_snapshot.h>
#include <nlohmann/json.hpp>
#include <span>
#include <string>

namespace kinglet::snapshots {

// Appends the record as one JSON object of its fields. Bytes fields are
// written up to their last byte that is not zero (the rest is zero), text
// fields up to their last unit that is not NUL.
void AppendRecordJson(std::string& out, std::span<const protocol::FieldInfo> fields,
                      std::span<const uint8_t> record);
// Throws SnapshotError naming `where` and the field when a field is missing,
// of the wrong type or does not fit. Bytes no field declares stay zero, and
// so do the bytes after a shorter Bytes field's hexadecimal.
RecordBytes RecordFromJson(const nlohmann::json& value, std::span<const protocol::FieldInfo> fields,
                           std::size_t recordSize, const std::string& where);

} // namespace kinglet::snapshots
