/*
 * Asks for the heap blocks of one process over a list link and collects the replies until the
 * end-of-list record or a failed read, keeping what arrived before it.
 */
#include "kinglet/heap_map/heap_block_fetch.h"

#include "kinglet/protocol/command_catalogue.h"

namespace kinglet::heap_map {

std::vector<protocol::HeapBlockRecord> FetchHeapBlocks(lists::IListLink& link, uint32_t processId) {
    std::vector<protocol::HeapBlockRecord> records;
    if (!link.IsConnected() || !link.SendListRequest(protocol::CMD_LIST_HEAP_BLOCKS, processId)) {
        return records;
    }
    protocol::HeapBlockRecord record;
    const auto bytes = record.bytes();
    while (link.ReadReply({reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()}) &&
           !record.view().IsEndOfList()) {
        // The same record is the buffer of the next reply, so a copy is stored.
        records.push_back(record);
    }
    return records;
}

} // namespace kinglet::heap_map
