#include "request_serving.h"

#include "kinglet/protocol/request_header.h"
#include "payload_buffer.h"
#include "stream_io.h"

namespace kinglet::agent {

int ServeRequestWith(AgentSession& session, const GroupHandler (&handlers)[10]) {
    using protocol::RequestHeader;
    std::byte headerBytes[RequestHeader::kSize];
    // Only the read's success counts: the transport delivers whole requests.
    if (!ReadBytes(*session.stream, headerBytes, RequestHeader::kSize)) {
        return 0;
    }
    RequestHeader header = RequestHeader::Decode(std::span<const std::byte, 12>(headerBytes));
    if (protocol::AgentGroupAction(header.command) == protocol::GroupAction::EndSession) {
        return 0;
    }
    if (header.length > kMaxPayloadLength) {
        return 0;
    }

    // Zeroed, so that nothing stale shows through behind a short payload, and
    // with a NUL unit behind any payload's last whole unit.
    PayloadBuffer buffer;
    const uint8_t* payload = nullptr;
    if (header.length != 0) {
        if (!buffer.Prepare(header.length) ||
            !ReadBytes(*session.stream, buffer.Data(), header.length)) {
            return 0;
        }
        payload = buffer.Data();
    }
    return handlers[protocol::GroupOf(header.command)](session, header.command, header.param,
                                                       payload);
}

} // namespace kinglet::agent
