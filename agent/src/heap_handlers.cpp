// Group 7: every block of every heap of a process, as tool-help gives them.
#include "command_handlers.h"
#include "kinglet/protocol/heap_record.h"
#include "stream_io.h"
#include "toolhelp_snapshot.h"

namespace kinglet::agent {

int HandleListHeapBlocks(AgentSession& session, uint32_t param, const uint8_t*) {
    const ToolhelpTable& toolhelp = *session.toolhelp;
    bool written = true;
    if (param != 0) {
        ToolhelpSnapshot heaps(toolhelp, ceapi::kSnapHeapList, param);
        ceapi::HeapList list{};
        heaps.ForEachHeapList(list, [&](const ceapi::HeapList& heap) {
            ceapi::HeapEntry block{};
            block.size = sizeof block;
            for (int more = toolhelp.Heap32First(heaps.handle(), &block, param, heap.heapId);
                 more != 0 && written; more = toolhelp.Heap32Next(heaps.handle(), &block)) {
                written = WriteBytes(*session.stream, &block, sizeof block);
            }
            return written;
        });
    }
    if (written) {
        protocol::HeapBlockRecord end;
        end.ref().MakeEndOfList();
        WriteBytes(*session.stream, end.bytes().data(), protocol::HeapBlockLayout::kSize);
    }
    return 1;
}

}  // namespace kinglet::agent
