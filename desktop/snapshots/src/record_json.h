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
// Puts one field's value into the record. Throws SnapshotError naming
// `where` and the field when the value is of the wrong type or does not fit.
// A Bytes field's hexadecimal may stop early: the bytes after it stay zero.
void PutField(const nlohmann::json& value, const protocol::FieldInfo& field, RecordBytes& record,
              const std::string& where);

} // namespace kinglet::snapshots
