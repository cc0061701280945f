#include "request_loop.h"

#include "kinglet/protocol/request_header.h"
#include "stream_io.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace kinglet::agent {

int IgnoreCommand(AgentSession&, uint32_t, uint32_t, const uint8_t*) {
    return 1;
}

int ServeRequest(AgentSession& session) {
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

    // Ordinary payloads use the fixed buffer; larger ones get a block of their
    // own for this request. Both are zeroed so that nothing stale shows through
    // behind a short payload.
    alignas(8) uint8_t fixedBuffer[kPayloadFloor];
    std::unique_ptr<uint8_t[]> allocated;
    const uint8_t* payload = nullptr;
    if (header.length != 0) {
        uint8_t* buffer = fixedBuffer;
        std::size_t bufferSize = sizeof fixedBuffer;
        if (header.length > protocol::kFixedPayloadCapacity) {
            bufferSize = std::max<std::size_t>(header.length + 2u, kPayloadFloor);
            allocated.reset(new (std::nothrow) uint8_t[bufferSize]);
            if (!allocated) {
                return 0;
            }
            buffer = allocated.get();
        }
        std::memset(buffer, 0, bufferSize);
        if (!ReadBytes(*session.stream, buffer, header.length)) {
            return 0;
        }
        payload = buffer;
    }
    return kGroupHandlers[protocol::GroupOf(header.command)](session, header.command, header.param,
                                                             payload);
}

void RunRequestLoop(AgentSession& session) {
    while (ServeRequest(session) != 0) {
    }
}

} // namespace kinglet::agent
