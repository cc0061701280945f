#include "record_json.h"

#include <kinglet/protocol/byte_order.h>
#include <kinglet/protocol/text.h>
#include <kinglet/snapshots/snapshot_file.h>

namespace kinglet::snapshots {
namespace {

using protocol::FieldInfo;
using protocol::FieldKind;

constexpr char kHexDigits[] = "0123456789abcdef";

const std::byte* At(std::span<const uint8_t> record, const FieldInfo& field) {
    return reinterpret_cast<const std::byte*>(record.data()) + field.offset;
}

uint64_t ScalarOf(std::span<const uint8_t> record, const FieldInfo& field) {
    uint64_t value = 0;
    for (uint32_t i = field.size; i-- > 0;) {
        value = value << 8 | record[field.offset + i];
    }
    return value;
}

// The field's units up to its last one that is not NUL, so that packed texts
// (a path, its NUL and a command line) keep every part.
std::string TextOf(std::span<const uint8_t> record, const FieldInfo& field) {
    std::u16string units(field.size / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
        units[i] = protocol::LoadLE<char16_t>(At(record, field) + 2 * i);
    }
    units.erase(units.find_last_not_of(u'\0') + 1);
    return protocol::Utf16ToUtf8(units);
}

std::string HexOf(std::span<const uint8_t> record, const FieldInfo& field) {
    std::string text;
    text.reserve(2 * field.size);
    for (uint32_t i = 0; i < field.size; ++i) {
        const uint8_t byte = record[field.offset + i];
        text.push_back(kHexDigits[byte >> 4]);
        text.push_back(kHexDigits[byte & 15]);
    }
    return text;
}

[[noreturn]] void Refuse(const std::string& where, const FieldInfo& field,
                         const std::string& what) {
    throw SnapshotError(where + ": field \"" + std::string(field.name) + "\" " + what);
}

void PutScalar(const nlohmann::json& value, const FieldInfo& field, RecordBytes& record,
               const std::string& where) {
    const bool isSigned = field.kind == FieldKind::I32;
    const int64_t low = isSigned ? INT32_MIN : 0;
    const uint64_t high =
        isSigned ? INT32_MAX
                 : (field.size == 8 ? UINT64_MAX : (uint64_t{1} << (8 * field.size)) - 1);
    uint64_t bits = 0;
    if (value.is_number_unsigned()) {
        bits = value.get<uint64_t>();
        if (bits > high) {
            Refuse(where, field, "is out of range");
        }
    } else if (value.is_number_integer()) {
        const int64_t signedValue = value.get<int64_t>();
        if (signedValue < low || (signedValue >= 0 && static_cast<uint64_t>(signedValue) > high)) {
            Refuse(where, field, "is out of range");
        }
        bits = static_cast<uint64_t>(signedValue);
    } else {
        Refuse(where, field, "is not a whole number");
    }
    for (uint32_t i = 0; i < field.size; ++i) {
        record[field.offset + i] = static_cast<uint8_t>(bits >> (8 * i));
    }
}

void PutText(const nlohmann::json& value, const FieldInfo& field, RecordBytes& record,
             const std::string& where) {
    if (!value.is_string()) {
        Refuse(where, field, "is not a string");
    }
    const std::u16string text = protocol::Utf8ToUtf16(value.get_ref<const std::string&>());
    if (text.size() > field.size / 2) {
        Refuse(where, field, "is longer than its " + std::to_string(field.size / 2) + " units");
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        protocol::StoreLE(reinterpret_cast<std::byte*>(record.data()) + field.offset + 2 * i,
                          text[i]);
    }
}

int HexValue(char digit) {
    if (digit >= '0' && digit <= '9') {
        return digit - '0';
    }
    if (digit >= 'a' && digit <= 'f') {
        return digit - 'a' + 10;
    }
    if (digit >= 'A' && digit <= 'F') {
        return digit - 'A' + 10;
    }
    return -1;
}

void PutBytes(const nlohmann::json& value, const FieldInfo& field, RecordBytes& record,
              const std::string& where) {
    if (!value.is_string() || value.get_ref<const std::string&>().size() != 2 * field.size) {
        Refuse(where, field, "is not " + std::to_string(field.size) + " bytes of hexadecimal");
    }
    const std::string& text = value.get_ref<const std::string&>();
    for (uint32_t i = 0; i < field.size; ++i) {
        const int high = HexValue(text[2 * i]);
        const int low = HexValue(text[2 * i + 1]);
        if (high < 0 || low < 0) {
            Refuse(where, field, "holds a character that is no hexadecimal digit");
        }
        record[field.offset + i] = static_cast<uint8_t>(high << 4 | low);
    }
}

} // namespace

nlohmann::json RecordToJson(std::span<const FieldInfo> fields, std::span<const uint8_t> record) {
    nlohmann::json object = nlohmann::json::object();
    for (const FieldInfo& field : fields) {
        if (field.offset + field.size > record.size()) {
            continue;
        }
        switch (field.kind) {
        case FieldKind::Text:
            object[std::string(field.name)] = TextOf(record, field);
            break;
        case FieldKind::Bytes:
            object[std::string(field.name)] = HexOf(record, field);
            break;
        case FieldKind::I32:
            object[std::string(field.name)] = static_cast<int32_t>(ScalarOf(record, field));
            break;
        default:
            object[std::string(field.name)] = ScalarOf(record, field);
            break;
        }
    }
    return object;
}

RecordBytes RecordFromJson(const nlohmann::json& value, std::span<const FieldInfo> fields,
                           std::size_t recordSize, const std::string& where) {
    if (!value.is_object()) {
        throw SnapshotError(where + " is not an object of fields");
    }
    RecordBytes record(recordSize, 0);
    for (const FieldInfo& field : fields) {
        const auto found = value.find(std::string(field.name));
        if (found == value.end()) {
            Refuse(where, field, "is missing");
        }
        switch (field.kind) {
        case FieldKind::Text:
            PutText(*found, field, record, where);
            break;
        case FieldKind::Bytes:
            PutBytes(*found, field, record, where);
            break;
        default:
            PutScalar(*found, field, record, where);
            break;
        }
    }
    return record;
}

} // namespace kinglet::snapshots
