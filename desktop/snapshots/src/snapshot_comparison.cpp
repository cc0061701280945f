#include <kinglet/protocol/text.h>
#include <kinglet/snapshots/snapshot_comparison.h>

namespace kinglet::snapshots {
namespace {

// The list kinds' numbers, in the order of ObjectKind.
constexpr int32_t kListNumbers[] = {0, 1, 3, 2, 5, 4, 6};

std::string Signed(int64_t value) {
    return (value > 0 ? "+" : "") + std::to_string(value);
}

} // namespace

std::optional<ObjectKind> ObjectKindOfList(int32_t kindNumber) {
    for (std::size_t i = 0; i < std::size(kListNumbers); ++i) {
        if (kListNumbers[i] == kindNumber) {
            return static_cast<ObjectKind>(i);
        }
    }
    return std::nullopt;
}

std::u16string GrowthText(const ProcessGrowth& growth) {
    if (growth.added) {
        return u"new";
    }
    const ProcessFigures& delta = growth.delta;
    std::string text;
    const auto add = [&text](const std::string& part) {
        text += (text.empty() ? "" : ", ") + part;
    };
    if (delta.heapBytes != 0 || delta.heapBlocks != 0) {
        add("heap " + Signed(delta.heapBytes) + " B in " + Signed(delta.heapBlocks) + " blocks");
    }
    if (delta.committedBytes != 0) {
        add("committed " + Signed(delta.committedBytes) + " B");
    }
    if (delta.handles != 0 || !delta.handlesByType.empty()) {
        std::string types;
        for (const auto& [type, count] : delta.handlesByType) {
            types += (types.empty() ? "" : " ") + type + " " + Signed(count);
        }
        add("handles " + Signed(delta.handles) + " (" + types + ")");
    }
    if (delta.threads != 0) {
        add("threads " + Signed(delta.threads));
    }
    if (delta.windows != 0) {
        add("windows " + Signed(delta.windows));
    }
    return protocol::Utf8ToUtf16(text);
}

CSnapshotComparison::CSnapshotComparison(const DeviceSnapshot& earlier, const SnapshotDiff& diff) {
    for (const ProcessObjects& process : earlier.processes) {
        auto& keys = m_keys[process.ProcessId()];
        for (const ObjectKind kind : kProcessObjectKinds) {
            for (const RecordBytes& record : process.Of(kind)) {
                keys[ObjectIndex(kind)].insert(RecordKey(kind, record));
            }
        }
    }
    for (const ProcessGrowth& growth : diff.growth) {
        if (!growth.removed) {
            m_growth[growth.processId] = GrowthText(growth);
        }
    }
}

bool CSnapshotComparison::IsNew(int32_t kindNumber, uint32_t processId, uint32_t key) const {
    const auto kind = ObjectKindOfList(kindNumber);
    if (!kind) {
        return false;
    }
    const auto process = m_keys.find(processId);
    if (process == m_keys.end()) {
        return true;
    }
    return *kind != ObjectKind::Processes && !process->second[ObjectIndex(*kind)].contains(key);
}

std::u16string_view CSnapshotComparison::DeltaColumnName(int32_t kindNumber) const {
    return ObjectKindOfList(kindNumber) == ObjectKind::Processes ? kDeltaColumnName
                                                                 : std::u16string_view();
}

std::u16string CSnapshotComparison::DeltaText(int32_t kindNumber, uint32_t processId,
                                              uint32_t) const {
    if (ObjectKindOfList(kindNumber) != ObjectKind::Processes) {
        return {};
    }
    const auto found = m_growth.find(processId);
    return found == m_growth.end() ? std::u16string() : found->second;
}

} // namespace kinglet::snapshots
