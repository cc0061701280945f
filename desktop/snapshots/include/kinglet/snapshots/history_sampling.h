// Filling the process history at a refresh: the CPU % of every listed process
// from its process record, and the figures that need a process's own lists
// (heap blocks, handles, memory map) for the processes asked for.
#pragma once

#include <kinglet/lists/list_link.h>
#include <kinglet/snapshots/process_history.h>
#include <kinglet/snapshots/snapshot_diff.h>
#include <optional>
#include <span>

namespace kinglet::snapshots {

// The series that a process's own lists give (all but CPU %).
bool NeedsProcessLists(Series series);

// Reads the lists the series need and gives the figures; nullopt when the
// link failed on the way.
std::optional<ProcessFigures> ReadProcessFigures(lists::IListLink& link, uint32_t processId,
                                                 std::span<const Series> series);

// Records a point of the series of one process from its figures.
void RecordFigures(CProcessHistory& history, uint32_t processId, const ProcessFigures& figures,
                   std::span<const Series> series);

} // namespace kinglet::snapshots
