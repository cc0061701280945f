// One wire record as a JSON object of its declared fields, and back.
#pragma once

#include <kinglet/protocol/field.h>
#include <kinglet/snapshots/device_snapshot.h>
#include <nlohmann/json.hpp>
#include <span>
#include <string>

namespace kinglet::snapshots {

nlohmann::json RecordToJson(std::span<const protocol::FieldInfo> fields,
                            std::span<const uint8_t> record);
// Throws SnapshotError naming `where` and the field when a field is missing,
// of the wrong type or does not fit. Bytes no field declares stay zero.
RecordBytes RecordFromJson(const nlohmann::json& value, std::span<const protocol::FieldInfo> fields,
                           std::size_t recordSize, const std::string& where);

} // namespace kinglet::snapshots
