// Zero-copy views over fixed-size wire records.
//
// A record is declared once with KINGLET_RECORD(Name, size, end marker, FIELDS),
// where FIELDS is a list macro of F(name, kind, offset[, count]) entries. That
// declaration gives:
//   NameLayout   the size, the end-of-list marker, one constant per field and
//                the field table kFields (name, kind, offset, size);
//   NameView     a read-only view over the record's bytes with one typed getter
//                per field (view.ProcessId());
//   NameRef      a writable view with the getters and one setter per field
//                (ref.SetProcessId(8));
//   NameRecord   fixed storage of exactly the record's size.
// Views hold one pointer and never allocate; text getters return WireText,
// which stays inside its field.
#pragma once

#include "kinglet/protocol/byte_order.h"
#include "kinglet/protocol/field.h"
#include "kinglet/protocol/text.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>

namespace kinglet::protocol {

// How the receiver of a record list recognises the record that ends it: the
// u32 at `offset` equals `value`. Only that word is defined in the end record.
struct EndMarker {
    uint32_t offset;
    uint32_t value;
    bool listed = true; // false for records that never travel in a list

    bool Matches(const std::byte* record) const {
        return listed && LoadLE<uint32_t>(record + offset) == value;
    }
};

// The usual end of a list: a record whose first u32 is 0.
inline constexpr EndMarker kFirstWordZero{0, 0};
// A record that is sent alone or in a counted block, never in a record list.
inline constexpr EndMarker kNotListed{0, 0, false};

template <class Layout> class RecordView {
public:
    static constexpr uint32_t kSize = Layout::kSize;

    // The caller guarantees kSize readable bytes at `data`.
    explicit RecordView(const std::byte* data) : m_data(data) {}
    explicit RecordView(const uint8_t* data) : m_data(reinterpret_cast<const std::byte*>(data)) {}
    explicit RecordView(std::span<const std::byte, kSize> bytes) : m_data(bytes.data()) {}

    template <class T, FieldKind K> T Get(ScalarField<T, K> field) const {
        return LoadLE<T>(m_data + field.offset);
    }
    WireText Get(TextField field) const {
        return WireText::Within(m_data + field.offset, field.units);
    }
    std::span<const std::byte> Get(BytesField field) const {
        return {m_data + field.offset, field.length};
    }

    // True for the record that ends a list of these records.
    bool IsEndOfList() const { return Layout::kEnd.Matches(m_data); }

    const std::byte* data() const { return m_data; }
    std::span<const std::byte, kSize> bytes() const {
        return std::span<const std::byte, kSize>(m_data, kSize);
    }

protected:
    const std::byte* m_data;
};

// A writable view. It derives from the read-only view of the same record so
// that it has the same getters.
template <class View> class RecordRef : public View {
public:
    using Layout = typename View::Layout;
    static constexpr uint32_t kSize = Layout::kSize;

    explicit RecordRef(std::byte* data) : View(data) {}
    explicit RecordRef(uint8_t* data) : View(reinterpret_cast<std::byte*>(data)) {}
    explicit RecordRef(std::span<std::byte, kSize> bytes) : View(bytes.data()) {}

    template <class T, FieldKind K>
    void Set(ScalarField<T, K> field, std::type_identity_t<T> value) {
        StoreLE(out() + field.offset, value);
    }
    // Cut to the field's width less one unit so that a NUL always follows.
    void Set(TextField field, std::u16string_view text) {
        WriteTextField(out() + field.offset, field.units, text);
    }
    // Copies at most the field's length; the rest of the field is zeroed.
    void Set(BytesField field, std::span<const std::byte> value) {
        const std::size_t count = std::min<std::size_t>(value.size(), field.length);
        std::copy_n(value.data(), count, out() + field.offset);
        std::fill(out() + field.offset + count, out() + field.offset + field.length, std::byte{0});
    }

    void Clear() { std::fill(out(), out() + kSize, std::byte{0}); }

    // Marks this record as the end of its list: the marker word set, the rest zero.
    void MakeEndOfList() {
        Clear();
        StoreLE(out() + Layout::kEnd.offset, Layout::kEnd.value);
    }

    std::byte* mutable_data() { return out(); }

private:
    // The bytes were handed in writable by the constructor.
    std::byte* out() { return const_cast<std::byte*>(this->m_data); }
};

// Storage of exactly one record, zero-initialised.
template <class View, class Ref> class Record {
public:
    using Layout = typename View::Layout;
    static constexpr uint32_t kSize = Layout::kSize;

    View view() const { return View(m_storage.data()); }
    Ref ref() { return Ref(m_storage.data()); }

    std::span<const std::byte, kSize> bytes() const { return m_storage; }
    std::span<std::byte, kSize> bytes() { return m_storage; }

private:
    std::array<std::byte, kSize> m_storage{};
};

// A checked view: empty when `bytes` is shorter than the record.
template <class View> std::optional<View> ViewOf(std::span<const std::byte> bytes) {
    if (bytes.size() < View::kSize) {
        return std::nullopt;
    }
    return View(bytes.data());
}

} // namespace kinglet::protocol

// Building blocks of KINGLET_RECORD; each is applied to every F(...) entry.
#define KINGLET_FIELD_CONSTANT(name, kind, ...)                                                    \
    static constexpr ::kinglet::protocol::kind##Field name{__VA_ARGS__};
#define KINGLET_FIELD_ROW(name, kind, ...)                                                         \
    {#name, ::kinglet::protocol::FieldKind::kind, name.offset, name.size()},
#define KINGLET_FIELD_GETTER(name, kind, ...)                                                      \
    auto name() const {                                                                            \
        return this->Get(Layout::name);                                                            \
    }
#define KINGLET_FIELD_SETTER(name, kind, ...)                                                      \
    void Set##name(::kinglet::protocol::kind##Field::value_type value) {                           \
        this->Set(Layout::name, value);                                                            \
    }

#define KINGLET_RECORD(Name, SIZE, END, FIELDS)                                                    \
    struct Name##Layout {                                                                          \
        static constexpr uint32_t kSize = SIZE;                                                    \
        static constexpr ::kinglet::protocol::EndMarker kEnd = END;                                \
        FIELDS(KINGLET_FIELD_CONSTANT)                                                             \
        static constexpr ::kinglet::protocol::FieldInfo kFields[] = {FIELDS(KINGLET_FIELD_ROW)};   \
    };                                                                                             \
    static_assert(::kinglet::protocol::FieldsFitInOrder(Name##Layout::kFields, SIZE),              \
                  #Name " fields overlap or overrun the record");                                  \
    class Name##View : public ::kinglet::protocol::RecordView<Name##Layout> {                      \
    public:                                                                                        \
        using Layout = Name##Layout;                                                               \
        using RecordView::RecordView;                                                              \
        FIELDS(KINGLET_FIELD_GETTER)                                                               \
    };                                                                                             \
    class Name##Ref : public ::kinglet::protocol::RecordRef<Name##View> {                          \
    public:                                                                                        \
        using RecordRef::RecordRef;                                                                \
        using RecordRef::Set;                                                                      \
        FIELDS(KINGLET_FIELD_SETTER)                                                               \
    };                                                                                             \
    using Name##Record = ::kinglet::protocol::Record<Name##View, Name##Ref>;                       \
    static_assert(sizeof(Name##Record) == (SIZE))
