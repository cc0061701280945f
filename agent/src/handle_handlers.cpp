// Group 4: the handle list, walked by the helper.
#include "command_handlers.h"
#include "helper_calls.h"
#include "kinglet/protocol/handle_record.h"
#include "stream_io.h"

namespace kinglet::agent {

int HandleListHandles(AgentSession& session, uint32_t param, const uint8_t*) {
    protocol::HandleRecord record;
    std::byte* bytes = record.bytes().data();
    bool written = true;
    if (param != 0) {
        const uint32_t walk = HelperOpenHandleList(session, protocol::kHandleListAllTypes, param);
        if (walk != protocol::kHandleListError) {
            record.ref().SetRecordSize(protocol::kHandleRecordSize);
            for (int32_t more = HelperFirstHandle(session, walk, bytes); more != 0 && written;
                 more = HelperNextHandle(session, walk, bytes)) {
                written = WriteBytes(*session.stream, bytes, protocol::kHandleRecordSize);
            }
            HelperCloseHandleList(session, walk);
        }
    }
    if (written) {
        record.ref().MakeEndOfList();
        WriteBytes(*session.stream, bytes, protocol::kHandleRecordSize);
    }
    return 1;
}

}  // namespace kinglet::agent
