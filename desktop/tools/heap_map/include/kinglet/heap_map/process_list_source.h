// The heap map's source in the programs: the process selected in the process
// list (through the list kinds' environment), its name from the process
// kind's records, the heap list's fetch over the environment's link and the
// compact request over the device link.
#pragma once

#include "kinglet/heap_map/heap_map_model.h"
#include "kinglet/lists/list_link.h"
#include "kinglet/lists/process_kind.h"

namespace kinglet::heap_map {

class ProcessListSource final : public IHeapMapSource {
public:
    ProcessListSource(lists::IKindEnvironment& environment, const lists::CProcessKind& processes)
        : m_environment(environment), m_processes(processes) {}

    // None when no process is selected or the process list does not hold it.
    std::optional<ProcessChoice> SelectedProcess() override;
    std::vector<protocol::HeapBlockRecord> FetchHeapBlocks(uint32_t processId) override;
    bool CompactHeaps(uint32_t processId) override;

private:
    lists::IKindEnvironment& m_environment;
    const lists::CProcessKind& m_processes;
};

} // namespace kinglet::heap_map
