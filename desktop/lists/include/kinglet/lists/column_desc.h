#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// Column catalogues: one static, read-only row per column a kind can show.
namespace kinglet::lists {

// What a formatter may know about the device besides the record itself.
struct FormatContext {
    uint16_t osMajor = 0;         // 0 while no device is connected
    uint16_t cpuArchitecture = 5; // 0 x86, 5 ARM
};

// The cell text a formatter writes: at most kCapacity UTF-16 units, no
// allocation. Appends beyond the capacity are cut.
class FormatBuffer {
public:
    static constexpr size_t kCapacity = 1023;

    void Clear() { m_length = 0; }
    void Append(char16_t unit) {
        if (m_length < kCapacity) {
            m_units[m_length++] = unit;
        }
    }
    void Append(std::u16string_view text) {
        for (char16_t unit : text) {
            Append(unit);
        }
    }
    // ASCII text (format strings and numbers).
    void AppendAscii(std::string_view text) {
        for (char c : text) {
            Append(static_cast<char16_t>(static_cast<unsigned char>(c)));
        }
    }
    void TrimLast() {
        if (m_length > 0) {
            --m_length;
        }
    }
    std::u16string_view View() const { return {m_units, m_length}; }
    size_t Length() const { return m_length; }

private:
    char16_t m_units[kCapacity + 1] = {};
    size_t m_length = 0;
};

// One column's field inside one record. Formatters and comparators read the
// field, and the few that need other fields of the record read those by their
// offsets; every read stays inside the record, and text reads stay inside the
// field. Reads outside the record give 0.
struct FieldRef {
    std::span<const uint8_t> record;
    uint32_t offset = 0; // of the field within the record
    uint32_t size = 0;   // bytes of the field

    // The field's bytes, cut at the end of the record.
    std::span<const uint8_t> Bytes() const {
        if (offset >= record.size()) {
            return {};
        }
        return record.subspan(offset, std::min<size_t>(size, record.size() - offset));
    }
    // Little-endian values at an offset from the start of the record.
    uint32_t RecordU8(size_t at) const { return at < record.size() ? record[at] : 0; }
    uint32_t RecordU16(size_t at) const { return RecordU8(at) | RecordU8(at + 1) << 8; }
    uint32_t RecordU32(size_t at) const {
        return RecordU16(at) | static_cast<uint32_t>(RecordU16(at + 2)) << 16;
    }
    // Little-endian values at an offset from the start of the field.
    uint32_t U8(size_t at = 0) const { return RecordU8(offset + at); }
    uint32_t U16(size_t at = 0) const { return RecordU16(offset + at); }
    uint32_t U32(size_t at = 0) const { return RecordU32(offset + at); }
    int32_t I32(size_t at = 0) const { return static_cast<int32_t>(U32(at)); }
    // The field viewed at another offset of the same record, up to the record's end.
    FieldRef At(uint32_t recordOffset) const {
        const uint32_t rest =
            recordOffset < record.size() ? static_cast<uint32_t>(record.size() - recordOffset) : 0;
        return {record, recordOffset, rest};
    }
};

using Formatter = void (*)(FormatBuffer& out, const FieldRef& field, const FormatContext& context);
using Comparator = int (*)(const FieldRef& a, const FieldRef& b);

// Where a column's value lies in its record: one declared field of the
// record's layout, or a run of adjacent fields (Fields).
struct ColumnField {
    uint32_t offset = 0;
    uint32_t size = 0;

    constexpr ColumnField() = default;
    template <class Field>
    constexpr ColumnField(Field field) : offset(field.offset), size(field.size()) {}

private:
    constexpr ColumnField(uint32_t at, uint32_t bytes) : offset(at), size(bytes) {}
    template <class First, class Last> friend constexpr ColumnField Fields(First, Last);
};

// The fields from `first` to `last` of one layout, as one column value.
template <class First, class Last> constexpr ColumnField Fields(First first, Last last) {
    return ColumnField(first.offset, last.offset + last.size() - first.offset);
}

struct ColumnDesc {
    std::u16string_view name; // header text and column-page entry
    int32_t width = 0;        // header width in pixels
    uint32_t offset = 0;      // byte offset of the field within the record
    uint32_t size = 0;        // bytes of the field (a formatter reads no further)
    Formatter formatter = nullptr;
    Comparator comparator = nullptr;

    constexpr ColumnDesc() = default;
    constexpr ColumnDesc(std::u16string_view header, int32_t pixels, ColumnField field,
                         Formatter format, Comparator compare)
        : name(header), width(pixels), offset(field.offset), size(field.size), formatter(format),
          comparator(compare) {}
};

// A stateless provider of one kind's catalogue and its default layout.
class CColumnSet {
public:
    virtual ~CColumnSet() = default;
    virtual std::span<const ColumnDesc> GetColumns() const = 0;
    // Appends the default column ids, in display order.
    virtual void AddDefaultColumns(std::vector<int32_t>& shown) const = 0;
    // The default sort column id, or -1.
    virtual int32_t GetDefaultSortColumn() const { return -1; }
};

// A column set described by its catalogue and its default layout.
class CTableColumnSet : public CColumnSet {
public:
    CTableColumnSet(std::span<const ColumnDesc> columns, std::span<const int32_t> defaults,
                    int32_t defaultSort = -1)
        : m_columns(columns), m_defaults(defaults), m_defaultSort(defaultSort) {}

    std::span<const ColumnDesc> GetColumns() const override { return m_columns; }
    void AddDefaultColumns(std::vector<int32_t>& shown) const override {
        shown.insert(shown.end(), m_defaults.begin(), m_defaults.end());
    }
    int32_t GetDefaultSortColumn() const override { return m_defaultSort; }

private:
    std::span<const ColumnDesc> m_columns;
    std::span<const int32_t> m_defaults;
    int32_t m_defaultSort;
};

} // namespace kinglet::lists
