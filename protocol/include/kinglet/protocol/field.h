// Typed field descriptors for wire records.
//
// Every record is declared once, as a list of (name, kind, offset[, count])
// entries (see record.h). From that one list come the named field constants,
// the typed accessors of the record's views and the record's field table that
// tests and tools read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace kinglet::protocol {

class WireText;

enum class FieldKind : uint8_t { U8, U16, U32, I32, FileTime, Text, Bytes };

// Scalar fields: one little-endian value at `offset`. The kind tells apart
// fields of the same width (u32 and i32) so that accessors return the right type.
template <class T, FieldKind K> struct ScalarField {
    using value_type = T;
    static constexpr FieldKind kind = K;
    uint32_t offset;
    constexpr uint32_t size() const { return sizeof(T); }
};

using U8Field = ScalarField<uint8_t, FieldKind::U8>;
using U16Field = ScalarField<uint16_t, FieldKind::U16>;
using U32Field = ScalarField<uint32_t, FieldKind::U32>;
using I32Field = ScalarField<int32_t, FieldKind::I32>;
// A 64-bit file time (100 ns units since 1601), low word first.
using FileTimeField = ScalarField<uint64_t, FieldKind::FileTime>;

// text[units]: a UTF-16 string of at most `units` units including its NUL.
struct TextField {
    using value_type = std::u16string_view;
    static constexpr FieldKind kind = FieldKind::Text;
    uint32_t offset;
    uint32_t units;
    constexpr uint32_t size() const { return 2 * units; }
};

// Bytes the record carries unchanged (platform structures, opaque words).
struct BytesField {
    using value_type = std::span<const std::byte>;
    static constexpr FieldKind kind = FieldKind::Bytes;
    uint32_t offset;
    uint32_t length;
    constexpr uint32_t size() const { return length; }
};

// One row of a record's field table.
struct FieldInfo {
    std::string_view name;
    FieldKind kind;
    uint32_t offset;
    uint32_t size;
};

// True when every field lies inside `recordSize` and the fields follow each
// other without overlapping.
constexpr bool FieldsFitInOrder(std::span<const FieldInfo> fields, uint32_t recordSize) {
    uint32_t end = 0;
    for (const FieldInfo& field : fields) {
        if (field.offset < end || field.offset + field.size > recordSize) {
            return false;
        }
        end = field.offset + field.size;
    }
    return true;
}

// The field called `name` in a field table, or nullptr.
constexpr const FieldInfo* FindField(std::span<const FieldInfo> fields, std::string_view name) {
    for (const FieldInfo& field : fields) {
        if (field.name == name) {
            return &field;
        }
    }
    return nullptr;
}

} // namespace kinglet::protocol
