#include "record_json.h"

#include "json_text.h"

#include <algorithm>
#include <cstring>
#include <kinglet/protocol/byte_order.h>
#include <kinglet/protocol/text.h>
#include <kinglet/snapshots/snapshot_file.h>

namespace kinglet::snapshots {
namespace {

using protocol::FieldInfo;
using protocol::FieldKind;

constexpr char kHexDigits[] = "0123456789abcdef";

uint64_t ScalarOf(std::span<const uint8_t> record, const FieldInfo& field) {
    uint64_t value = 0;
    for (uint32_t i = field.size; i-- > 0;) {
        value = value << 8 | record[field.offset + i];
    }
    return value;
}

constexpr uint8_t kZeros[2048] = {};

bool AllZero(const uint8_t* bytes, uint32_t length) {
    while (length > 0) {
        const uint32_t part = std::min<uint32_t>(length, sizeof kZeros);
        if (std::memcmp(bytes, kZeros, part) != 0) {
            return false;
        }
        bytes += part;
        length -= part;
    }
    return true;
}

// The bytes up to the last one that is not zero. Most fields end in zeros
// (a short text, an unused detail area), which the library's compare skips
// fastest; `from` is where the zeros may start.
uint32_t TrimmedLength(const uint8_t* bytes, uint32_t length, uint32_t from = 0) {
    if (from <= length && AllZero(bytes + from, length - from)) {
        length = from;
    }
    while (length > 0 && bytes[length - 1] == 0) {
        --length;
    }
    return length;
}

uint16_t UnitAt(std::span<const uint8_t> record, const FieldInfo& field, uint32_t index) {
    const uint32_t at = field.offset + 2 * index;
    return static_cast<uint16_t>(record[at] | record[at + 1] << 8);
}

// The field's units up to its last one that is not NUL, so that packed texts
// (a path, its NUL and a command line) keep every part. ASCII goes straight
// into the text; anything else through the one codec.
void AppendText(std::string& out, std::span<const uint8_t> record, const FieldInfo& field) {
    // The units up to the first NUL, then whether anything follows it.
    uint32_t firstNul = 0;
    while (firstNul < field.size / 2 && UnitAt(record, field, firstNul) != 0) {
        ++firstNul;
    }
    const uint32_t length =
        (TrimmedLength(record.data() + field.offset, field.size, 2 * firstNul) + 1) / 2;
    bool ascii = true;
    for (uint32_t i = 0; i < length && ascii; ++i) {
        ascii = UnitAt(record, field, i) < 0x80;
    }
    if (ascii) {
        std::string text(length, '\0');
        for (uint32_t i = 0; i < length; ++i) {
            text[i] = static_cast<char>(UnitAt(record, field, i));
        }
        AppendJsonString(out, text);
        return;
    }
    std::u16string units(length, u'\0');
    for (uint32_t i = 0; i < length; ++i) {
        units[i] = static_cast<char16_t>(UnitAt(record, field, i));
    }
    AppendJsonString(out, protocol::Utf16ToUtf8(units));
}

void AppendHex(std::string& out, std::span<const uint8_t> record, const FieldInfo& field) {
    const uint32_t length = TrimmedLength(record.data() + field.offset, field.size);
    out.push_back('"');
    for (uint32_t i = 0; i < length; ++i) {
        const uint8_t byte = record[field.offset + i];
        out.push_back(kHexDigits[byte >> 4]);
        out.push_back(kHexDigits[byte & 15]);
    }
    out.push_back('"');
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
    if (!value.is_string() || value.get_ref<const std::string&>().size() > 2 * field.size ||
        value.get_ref<const std::string&>().size() % 2 != 0) {
        Refuse(where, field,
               "is not up to " + std::to_string(field.size) + " bytes of hexadecimal");
    }
    const std::string& text = value.get_ref<const std::string&>();
    for (uint32_t i = 0; i < text.size() / 2; ++i) {
        const int high = HexValue(text[2 * i]);
        const int low = HexValue(text[2 * i + 1]);
        if (high < 0 || low < 0) {
            Refuse(where, field, "holds a character that is no hexadecimal digit");
        }
        record[field.offset + i] = static_cast<uint8_t>(high << 4 | low);
    }
}

} // namespace

void AppendRecordJson(std::string& out, std::span<const FieldInfo> fields,
                      std::span<const uint8_t> record) {
    out.push_back('{');
    bool first = true;
    for (const FieldInfo& field : fields) {
        if (field.offset + field.size > record.size()) {
            continue;
        }
        if (!first) {
            out.push_back(',');
        }
        first = false;
        out.push_back('"');
        out.append(field.name);
        out += "\":";
        switch (field.kind) {
        case FieldKind::Text:
            AppendText(out, record, field);
            break;
        case FieldKind::Bytes:
            AppendHex(out, record, field);
            break;
        case FieldKind::I32:
            AppendJsonNumber(out,
                             static_cast<int64_t>(static_cast<int32_t>(ScalarOf(record, field))));
            break;
        default:
            AppendJsonNumber(out, ScalarOf(record, field));
            break;
        }
    }
    out.push_back('}');
}

void PutField(const nlohmann::json& value, const FieldInfo& field, RecordBytes& record,
              const std::string& where) {
    switch (field.kind) {
    case FieldKind::Text:
        PutText(value, field, record, where);
        break;
    case FieldKind::Bytes:
        PutBytes(value, field, record, where);
        break;
    default:
        PutScalar(value, field, record, where);
        break;
    }
}

} // namespace kinglet::snapshots
