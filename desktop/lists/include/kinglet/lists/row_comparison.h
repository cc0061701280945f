#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// A comparison of the lists with an earlier state of the device: which rows
// are new since then, and the text of a kind's delta column. The kinds mark
// new rows and show the column while one is set.
namespace kinglet::lists {

class IRowComparison {
public:
    virtual ~IRowComparison() = default;
    // A row of the kind, the process whose list it is in, the record's key.
    virtual bool IsNew(int32_t kindNumber, uint32_t processId, uint32_t key) const = 0;
    // The delta column's header, empty for a kind without one.
    virtual std::u16string_view DeltaColumnName(int32_t kindNumber) const = 0;
    virtual std::u16string DeltaText(int32_t kindNumber, uint32_t processId,
                                     uint32_t key) const = 0;
};

} // namespace kinglet::lists
