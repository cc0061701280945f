#include <algorithm>
#include <kinglet/lists/column_catalogues.h>
#include <kinglet/protocol/heap_record.h>
#include <kinglet/protocol/memory_records.h>
#include <kinglet/protocol/process_record.h>
#include <kinglet/protocol/text.h>
#include <kinglet/snapshots/snapshot_diff.h>
#include <unordered_map>

namespace kinglet::snapshots {
namespace {

namespace wire = protocol;

const lists::CColumnSet* ColumnSetOf(ObjectKind kind, uint16_t architecture) {
    switch (kind) {
    case ObjectKind::Processes:
        return &lists::ProcessColumnSet();
    case ObjectKind::Threads:
        return lists::ThreadColumnSet(architecture);
    case ObjectKind::Modules:
        return &lists::ModuleColumnSet();
    case ObjectKind::Handles:
        return &lists::HandleColumnSet();
    case ObjectKind::Windows:
        return &lists::WindowColumnSet();
    case ObjectKind::Heaps:
        return &lists::HeapColumnSet();
    case ObjectKind::Memory:
        return &lists::MemoryColumnSet();
    }
    return nullptr;
}

// The cell of one column for a record, as the list shows it.
class CellFormatter {
public:
    CellFormatter(uint16_t architecture, uint16_t osMajor) {
        m_context.cpuArchitecture = architecture;
        m_context.osMajor = osMajor;
    }
    std::u16string Cell(const lists::ColumnDesc& column, std::span<const uint8_t> record) {
        m_buffer.Clear();
        if (column.formatter != nullptr) {
            column.formatter(m_buffer, lists::FieldRef{record, column.offset, column.size},
                             m_context);
        }
        return std::u16string(m_buffer.View());
    }

private:
    lists::FormatContext m_context;
    lists::FormatBuffer m_buffer;
};

const lists::ColumnDesc* ColumnNamed(const lists::CColumnSet& set, std::u16string_view name) {
    for (const lists::ColumnDesc& column : set.GetColumns()) {
        if (column.name == name) {
            return &column;
        }
    }
    return nullptr;
}

std::string ProcessName(const ProcessObjects& process) {
    return wire::ProcessView(process.process.data()).ExeFile().ToUtf8();
}

using RecordsByKey = std::unordered_map<uint32_t, const RecordBytes*>;

RecordsByKey ByKey(ObjectKind kind, const std::vector<RecordBytes>& records) {
    RecordsByKey keyed;
    keyed.reserve(records.size());
    for (const RecordBytes& record : records) {
        keyed.emplace(RecordKey(kind, record), &record);
    }
    return keyed;
}

std::vector<std::string> ChangedColumns(ObjectKind kind, const RecordBytes& before,
                                        const RecordBytes& after, CellFormatter& cells,
                                        uint16_t architecture) {
    std::vector<std::string> names;
    const lists::CColumnSet* set = ColumnSetOf(kind, architecture);
    if (set == nullptr) {
        return names;
    }
    for (const lists::ColumnDesc& column : set->GetColumns()) {
        if (cells.Cell(column, before) != cells.Cell(column, after)) {
            names.push_back(wire::Utf16ToUtf8(column.name));
        }
    }
    return names;
}

KindChanges CompareRecords(ObjectKind kind, const std::vector<RecordBytes>& before,
                           const std::vector<RecordBytes>& after, CellFormatter& cells,
                           uint16_t architecture) {
    KindChanges changes{kind};
    const RecordsByKey earlier = ByKey(kind, before);
    const RecordsByKey later = ByKey(kind, after);
    for (const RecordBytes& record : after) {
        const uint32_t key = RecordKey(kind, record);
        const auto found = earlier.find(key);
        if (found == earlier.end()) {
            changes.added.push_back(key);
        } else if (*found->second != record) {
            auto columns = ChangedColumns(kind, *found->second, record, cells, architecture);
            if (!columns.empty()) {
                changes.changed.push_back({key, std::move(columns)});
            }
        }
    }
    for (const RecordBytes& record : before) {
        const uint32_t key = RecordKey(kind, record);
        if (!later.contains(key)) {
            changes.removed.push_back(key);
        }
    }
    return changes;
}

bool HasChanges(const KindChanges& changes) {
    return !changes.added.empty() || !changes.removed.empty() || !changes.changed.empty();
}

ProcessFigures Delta(const ProcessFigures& before, const ProcessFigures& after) {
    ProcessFigures delta;
    delta.heapBytes = after.heapBytes - before.heapBytes;
    delta.heapBlocks = after.heapBlocks - before.heapBlocks;
    delta.threads = after.threads - before.threads;
    delta.windows = after.windows - before.windows;
    delta.handles = after.handles - before.handles;
    delta.committedBytes = after.committedBytes - before.committedBytes;
    for (const auto& [type, count] : after.handlesByType) {
        delta.handlesByType[type] += count;
    }
    for (const auto& [type, count] : before.handlesByType) {
        delta.handlesByType[type] -= count;
    }
    std::erase_if(delta.handlesByType, [](const auto& item) { return item.second == 0; });
    return delta;
}

// Processes in both snapshots come first: a leak is a process that lives
// through both and grows, and a started program's whole size would bury it.
// Started programs follow, then ended ones.
int Presence(const ProcessGrowth& growth) {
    return growth.added ? 1 : growth.removed ? 2 : 0;
}

void SortByGrowth(std::vector<ProcessGrowth>& growth) {
    std::stable_sort(growth.begin(), growth.end(), [](const auto& a, const auto& b) {
        if (Presence(a) != Presence(b)) {
            return Presence(a) < Presence(b);
        }
        if (a.GrowthBytes() != b.GrowthBytes()) {
            return a.GrowthBytes() > b.GrowthBytes();
        }
        if (a.GrowthCount() != b.GrowthCount()) {
            return a.GrowthCount() > b.GrowthCount();
        }
        return a.processId < b.processId;
    });
}

} // namespace

ProcessFigures FiguresOf(const ProcessObjects& process, uint16_t architecture, uint16_t osMajor) {
    ProcessFigures figures;
    for (const RecordBytes& record : process.Of(ObjectKind::Heaps)) {
        const wire::HeapBlockView block(record.data());
        if ((block.Flags() & wire::kHeapBlockFree) == 0) {
            figures.heapBytes += block.BlockSize();
            ++figures.heapBlocks;
        }
    }
    for (const RecordBytes& record : process.Of(ObjectKind::Memory)) {
        const wire::MemoryView row(record.data());
        if (!wire::IsBlockRecord(row)) {
            continue;
        }
        const wire::RegionBlockView block = wire::BlockOf(row);
        if (block.BlockType() != wire::kMemFree && block.BlockType() != wire::kMemReserved) {
            figures.committedBytes += block.BlockSize();
        }
    }
    figures.threads = static_cast<int64_t>(process.Of(ObjectKind::Threads).size());
    figures.windows = static_cast<int64_t>(process.Of(ObjectKind::Windows).size());
    const auto& handles = process.Of(ObjectKind::Handles);
    figures.handles = static_cast<int64_t>(handles.size());
    if (const lists::ColumnDesc* type = ColumnNamed(lists::HandleColumnSet(), u"Type")) {
        CellFormatter cells(architecture, osMajor);
        for (const RecordBytes& record : handles) {
            ++figures.handlesByType[wire::Utf16ToUtf8(cells.Cell(*type, record))];
        }
    }
    return figures;
}

SnapshotDiff DiffSnapshots(const DeviceSnapshot& before, const DeviceSnapshot& after) {
    SnapshotDiff diff;
    const uint16_t architecture = after.cpuArchitecture;
    CellFormatter cells(architecture, after.osMajor);
    std::vector<RecordBytes> earlierProcesses, laterProcesses;
    for (const ProcessObjects& process : before.processes) {
        earlierProcesses.push_back(process.process);
    }
    for (const ProcessObjects& process : after.processes) {
        laterProcesses.push_back(process.process);
    }
    if (auto changes = CompareRecords(ObjectKind::Processes, earlierProcesses, laterProcesses,
                                      cells, architecture);
        HasChanges(changes)) {
        diff.changes.push_back(std::move(changes));
    }
    const ProcessObjects kNone;
    const auto compare = [&](const ProcessObjects& earlier, const ProcessObjects& later,
                             const ProcessObjects& named) {
        ProcessGrowth growth;
        growth.processId = named.ProcessId();
        growth.name = ProcessName(named);
        growth.added = &earlier == &kNone;
        growth.removed = &later == &kNone;
        growth.delta = Delta(FiguresOf(earlier, before.cpuArchitecture, before.osMajor),
                             FiguresOf(later, architecture, after.osMajor));
        diff.growth.push_back(std::move(growth));
        for (const ObjectKind kind : kProcessObjectKinds) {
            auto changes =
                CompareRecords(kind, earlier.Of(kind), later.Of(kind), cells, architecture);
            if (HasChanges(changes)) {
                changes.processId = growth.processId;
                changes.processName = diff.growth.back().name;
                diff.changes.push_back(std::move(changes));
            }
        }
    };
    for (const ProcessObjects& later : after.processes) {
        const ProcessObjects* earlier = before.Find(later.ProcessId());
        compare(earlier != nullptr ? *earlier : kNone, later, later);
    }
    for (const ProcessObjects& earlier : before.processes) {
        if (after.Find(earlier.ProcessId()) == nullptr) {
            compare(earlier, kNone, earlier);
        }
    }
    SortByGrowth(diff.growth);
    return diff;
}

} // namespace kinglet::snapshots
