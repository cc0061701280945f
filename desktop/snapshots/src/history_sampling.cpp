#include <algorithm>
#include <kinglet/snapshots/history_sampling.h>
#include <kinglet/snapshots/snapshot_capture.h>

namespace kinglet::snapshots {
namespace {

std::optional<ObjectKind> ListOf(Series series) {
    switch (series) {
    case Series::HeapBytes:
        return ObjectKind::Heaps;
    case Series::Handles:
        return ObjectKind::Handles;
    case Series::Committed:
        return ObjectKind::Memory;
    case Series::Cpu:
        break;
    }
    return std::nullopt;
}

int64_t FigureOf(const ProcessFigures& figures, Series series) {
    switch (series) {
    case Series::HeapBytes:
        return figures.heapBytes;
    case Series::Handles:
        return figures.handles;
    case Series::Committed:
        return figures.committedBytes;
    case Series::Cpu:
        break;
    }
    return 0;
}

} // namespace

bool NeedsProcessLists(Series series) {
    return ListOf(series).has_value();
}

std::optional<ProcessFigures> ReadProcessFigures(lists::IListLink& link, uint32_t processId,
                                                 std::span<const Series> series) {
    if (!link.IsConnected()) {
        return std::nullopt;
    }
    const uint16_t architecture = link.CpuArchitecture();
    ProcessObjects process;
    for (const Series each : series) {
        const auto kind = ListOf(each);
        if (kind && process.Of(*kind).empty() &&
            !ReadObjects(link, *kind, processId, architecture, process.Of(*kind))) {
            return std::nullopt;
        }
    }
    return FiguresOf(process, architecture, link.OsMajor());
}

void RecordFigures(CProcessHistory& history, uint32_t processId, const ProcessFigures& figures,
                   std::span<const Series> series) {
    for (const Series each : series) {
        if (NeedsProcessLists(each)) {
            history.Record(processId, each, FigureOf(figures, each));
        }
    }
}

} // namespace kinglet::snapshots
