// Group 7: every block of every heap of a process, as tool-help gives them.
#include "command_handlers.h"
#include "kinglet/protocol/heap_record.h"
#include "list_reply.h"
#include "toolhelp_snapshot.h"

namespace kinglet::agent {

int HandleListHeapBlocks(AgentSession& session, uint32_t param, const uint8_t*) {
    const ToolhelpTable& toolhelp = *session.toolhelp;
    ListReply reply(*session.stream, protocol::HeapBlockLayout::kSize);
    if (param != 0) {
        ToolhelpSnapshot heaps(toolhelp, ceapi::kSnapHeapList, param);
        ceapi::HeapList list{};
        heaps.ForEachHeapList(list, [&](const ceapi::HeapList& heap) {
            ceapi::HeapEntry block{};
            block.size = sizeof block;
            for (int more = toolhelp.Heap32First(heaps.handle(), &block, param, heap.heapId);
                 more != 0 && reply.Add(&block);
                 more = toolhelp.Heap32Next(heaps.handle(), &block)) {
            }
            return !reply.failed();
        });
    }
    reply.Finish();
    return 1;
}

} // namespace kinglet::agent
