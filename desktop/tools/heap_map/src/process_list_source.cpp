/*
 * Answers the heap map's questions from the process list and the device: which process is
 * selected, which heap blocks it has and whether its heaps could be compacted.
 */
#include "kinglet/heap_map/process_list_source.h"

#include "kinglet/heap_map/heap_block_fetch.h"
#include "kinglet/link/requests.h"
#include "kinglet/protocol/process_record.h"

namespace kinglet::heap_map {

std::optional<ProcessChoice> ProcessListSource::SelectedProcess() {
    // Id 0 means that nothing is selected and is not looked up.
    const uint32_t processId = m_environment.SelectedProcessId();
    const uint8_t* record = processId == 0 ? nullptr : m_processes.RecordOf(processId);
    if (record == nullptr) {
        return std::nullopt;
    }
    return ProcessChoice{processId, protocol::ProcessView(record).ExeFile().ToUtf8()};
}

std::vector<protocol::HeapBlockRecord> ProcessListSource::FetchHeapBlocks(uint32_t processId) {
    lists::IListLink* link = m_environment.ListLink();
    // Without a link the list is empty. The namespace is spelled out because the plain name would
    // find this member.
    return link == nullptr ? std::vector<protocol::HeapBlockRecord>{}
                           : heap_map::FetchHeapBlocks(*link, processId);
}

bool ProcessListSource::CompactHeaps(uint32_t processId) {
    return link::DevCompactHeaps(processId);
}

} // namespace kinglet::heap_map
