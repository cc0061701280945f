// The lists compared with an earlier snapshot: a row is new when the earlier
// snapshot has no record of its key in the same list (every row of a process
// it does not hold is new), and the process list's delta column gives each
// process's growth from the earlier snapshot to the state it was compared with.
#pragma once

#include <kinglet/lists/row_comparison.h>
#include <kinglet/snapshots/snapshot_diff.h>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace kinglet::snapshots {

inline constexpr std::u16string_view kDeltaColumnName = u"Since Snapshot";

// The object kind of a list kind's number, or nullopt.
std::optional<ObjectKind> ObjectKindOfList(int32_t kindNumber);

// "heap +40960 B in +40 blocks, committed +65536 B, handles +2 (EVNT +2)";
// "new" for a started process; empty when nothing grew or shrank.
std::u16string GrowthText(const ProcessGrowth& growth);

class CSnapshotComparison final : public lists::IRowComparison {
public:
    CSnapshotComparison(const DeviceSnapshot& earlier, const SnapshotDiff& diff);

    bool IsNew(int32_t kindNumber, uint32_t processId, uint32_t key) const override;
    std::u16string_view DeltaColumnName(int32_t kindNumber) const override;
    std::u16string DeltaText(int32_t kindNumber, uint32_t processId, uint32_t key) const override;

private:
    // The earlier keys of each process's lists, by kind.
    std::unordered_map<uint32_t, std::array<std::unordered_set<uint32_t>, kProcessObjectKindCount>>
        m_keys;
    std::unordered_map<uint32_t, std::u16string> m_growth;
};

} // namespace kinglet::snapshots
