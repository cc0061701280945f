#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// Column catalogues: one static, read-only row per column a kind can show.
namespace kinglet::lists {

// What a formatter may know about the device besides the record itself.
struct FormatContext {
    uint16_t osMajor = 0;          // 0 while no device is connected
    uint16_t cpuArchitecture = 5;  // 0 x86, 5 ARM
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
    std::u16string_view View() const { return {m_units, m_length}; }
    size_t Length() const { return m_length; }

private:
    char16_t m_units[kCapacity + 1] = {};
    size_t m_length = 0;
};

// The bytes of one column's field: from the column's offset to the end of its
// field (a formatter never reads past it).
using FieldBytes = std::span<const uint8_t>;

using Formatter = void (*)(FormatBuffer& out, FieldBytes field, const FormatContext& context);
using Comparator = int (*)(FieldBytes a, FieldBytes b);

struct ColumnDesc {
    std::u16string_view name; // header text and column-page entry
    int32_t width;            // header width in pixels
    uint32_t offset;          // byte offset of the field within the record
    uint32_t size;            // bytes of the field (a formatter reads no further)
    Formatter formatter;
    Comparator comparator;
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
