// The cells every list shows of a snapshot: the real list kinds, every column
// shown, refreshed over a snapshot link into a recording list control.
#pragma once

#include "fake_list_control.h"

#include <kinglet/lists/handle_kind.h>
#include <kinglet/lists/heap_kind.h>
#include <kinglet/lists/memory_kind.h>
#include <kinglet/lists/module_kind.h>
#include <kinglet/lists/process_kind.h>
#include <kinglet/lists/thread_kind.h>
#include <kinglet/lists/window_kind.h>
#include <kinglet/snapshots/snapshot_link.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kinglet::snapshots::testing {

class SnapshotEnvironment final : public lists::IKindEnvironment {
public:
    explicit SnapshotEnvironment(std::shared_ptr<const DeviceSnapshot> snapshot)
        : m_link(std::move(snapshot)) {}
    void SelectProcess(uint32_t processId) { m_processId = processId; }
    lists::IListLink* ListLink() override { return &m_link; }
    uint32_t SelectedProcessId() override { return m_processId; }
    bool ViewGlobalMemory() override { return false; }

private:
    CSnapshotLink m_link;
    uint32_t m_processId = 0;
};

inline std::unique_ptr<lists::CDeviceListKind> MakeListKind(ObjectKind kind,
                                                            lists::IKindEnvironment& environment) {
    switch (kind) {
    case ObjectKind::Processes:
        return std::make_unique<lists::CProcessKind>(environment);
    case ObjectKind::Threads:
        return std::make_unique<lists::CThreadKind>(environment);
    case ObjectKind::Modules:
        return std::make_unique<lists::CModuleKind>(environment);
    case ObjectKind::Handles:
        return std::make_unique<lists::CHandleKind>(environment);
    case ObjectKind::Windows:
        return std::make_unique<lists::CWindowKind>(environment);
    case ObjectKind::Heaps:
        return std::make_unique<lists::CHeapKind>(environment);
    case ObjectKind::Memory:
        return std::make_unique<lists::CMemoryKind>(environment);
    }
    return nullptr;
}

using ListCells = std::vector<std::vector<std::u16string>>;

// The rows of one list, every catalogue column, in the list's order.
inline ListCells CellsOf(ObjectKind kind, SnapshotEnvironment& environment) {
    const auto list = MakeListKind(kind, environment);
    lists::testing::FakeListControl control;
    list->Attach(&control);
    list->Shown().clear();
    for (std::size_t id = 0; id < list->PrimaryColumns().size(); ++id) {
        list->Shown().push_back(static_cast<int32_t>(id));
    }
    list->RebuildHeader();
    ListCells cells;
    for (int row = 0; row < control.RowCount(); ++row) {
        auto& texts = cells.emplace_back();
        for (int position = 0; position < control.ColumnCount(); ++position) {
            texts.emplace_back(list->GetCellText(row, position));
        }
    }
    return cells;
}

// Every list of a snapshot: the process list under key 0, then each kind of
// each process under (kind, process id).
inline std::map<std::pair<int, uint32_t>, ListCells>
EveryList(std::shared_ptr<const DeviceSnapshot> snapshot) {
    SnapshotEnvironment environment(snapshot);
    std::map<std::pair<int, uint32_t>, ListCells> lists;
    lists[{static_cast<int>(ObjectKind::Processes), 0}] =
        CellsOf(ObjectKind::Processes, environment);
    for (const ProcessObjects& process : snapshot->processes) {
        environment.SelectProcess(process.ProcessId());
        for (const ObjectKind kind : kProcessObjectKinds) {
            lists[{static_cast<int>(kind), process.ProcessId()}] = CellsOf(kind, environment);
        }
    }
    return lists;
}

// The first list, row and column where two sets of lists differ, or "".
inline std::string FirstDifference(const std::map<std::pair<int, uint32_t>, ListCells>& expected,
                                   const std::map<std::pair<int, uint32_t>, ListCells>& actual) {
    const auto where = [](const std::pair<int, uint32_t>& list) {
        return "kind " + std::to_string(list.first) + " of process " + std::to_string(list.second);
    };
    for (const auto& [list, cells] : expected) {
        const auto found = actual.find(list);
        if (found == actual.end()) {
            return where(list) + " is missing";
        }
        if (found->second.size() != cells.size()) {
            return where(list) + ": " + std::to_string(found->second.size()) + " rows instead of " +
                   std::to_string(cells.size());
        }
        for (std::size_t row = 0; row < cells.size(); ++row) {
            for (std::size_t column = 0; column < cells[row].size(); ++column) {
                if (found->second[row].size() != cells[row].size() ||
                    found->second[row][column] != cells[row][column]) {
                    return where(list) + ", row " + std::to_string(row) + ", column " +
                           std::to_string(column) + " differs";
                }
            }
        }
    }
    return actual.size() == expected.size() ? "" : "more lists than expected";
}

} // namespace kinglet::snapshots::testing
