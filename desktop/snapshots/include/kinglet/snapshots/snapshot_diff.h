// Two snapshots compared: per kind (per process for its objects) the objects
// added, removed and changed with the columns whose cells differ, and per
// process the growth of the figures a leak shows in: heap bytes and blocks in
// use, handles (by type), threads, windows and committed memory.
#pragma once

#include <cstdint>
#include <kinglet/snapshots/device_snapshot.h>
#include <map>
#include <string>
#include <vector>

namespace kinglet::snapshots {

// What one process holds, read from its records.
struct ProcessFigures {
    int64_t heapBytes = 0;  // bytes of the heap blocks in use (not free)
    int64_t heapBlocks = 0; // heap blocks in use
    int64_t threads = 0;
    int64_t windows = 0;
    int64_t handles = 0;
    int64_t committedBytes = 0; // sub-blocks of the memory map neither free nor reserved
    std::map<std::string, int64_t> handlesByType; // by the handle list's "Type" cell
};

ProcessFigures FiguresOf(const ProcessObjects& process, uint16_t architecture, uint16_t osMajor);

struct ObjectChange {
    uint32_t key;
    std::vector<std::string> columns; // names of the catalogue's columns whose cells differ
};

struct KindChanges {
    ObjectKind kind;
    uint32_t processId = 0; // 0 for the process list
    std::string processName;
    std::vector<uint32_t> added;
    std::vector<uint32_t> removed;
    std::vector<ObjectChange> changed;
};

struct ProcessGrowth {
    uint32_t processId = 0;
    std::string name;
    bool added = false;   // only in the later snapshot
    bool removed = false; // only in the earlier one
    ProcessFigures delta; // later minus earlier; handlesByType keeps the types that changed

    // Bytes first (heap and committed memory), then the object counts.
    int64_t GrowthBytes() const { return delta.heapBytes + delta.committedBytes; }
    int64_t GrowthCount() const {
        return delta.heapBlocks + delta.handles + delta.threads + delta.windows;
    }
};

struct SnapshotDiff {
    std::vector<KindChanges> changes; // kinds with something added, removed or changed
    // Every process: those in both snapshots, the one that grew most first,
    // then the started ones and the ended ones, each by growth.
    std::vector<ProcessGrowth> growth;
};

SnapshotDiff DiffSnapshots(const DeviceSnapshot& before, const DeviceSnapshot& after);

} // namespace kinglet::snapshots
