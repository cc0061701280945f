// Group 4: the handle list, walked by the helper.
#include "command_handlers.h"
#include "helper_calls.h"
#include "kinglet/protocol/handle_record.h"
#include "list_reply.h"

namespace kinglet::agent {

int HandleListHandles(AgentSession& session, uint32_t param, const uint8_t*) {
    protocol::HandleRecord record;
    std::byte* bytes = record.bytes().data();
    ListReply reply(*session.stream, protocol::kHandleRecordSize);
    if (param != 0) {
        const uint32_t walk = HelperOpenHandleList(session, protocol::kHandleListAllTypes, param);
        if (walk != protocol::kHandleListError) {
            record.ref().SetRecordSize(protocol::kHandleRecordSize);
            for (int32_t more = HelperFirstHandle(session, walk, bytes);
                 more != 0 && reply.Add(bytes); more = HelperNextHandle(session, walk, bytes)) {
            }
            HelperCloseHandleList(session, walk);
        }
    }
    reply.Finish();
    return 1;
}

} // namespace kinglet::agent
