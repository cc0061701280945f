// The byte channel of a Platform Manager stream, for the test client.
#pragma once

#include "agent_client.h"
#include "kinglet/platman/interfaces.h"
#include "kinglet/platman/object.h"

namespace kinglet::agent::testing {

// The channel reads and writes through *stream as long as it is set.
inline ByteChannel StreamChannel(const platman::Ref<platman::IStream>* stream) {
    ByteChannel channel;
    channel.send = [stream](const uint8_t* data, uint32_t count) {
        uint32_t sent = 0;
        return stream->get() != nullptr &&
               !platman::Failed(stream->get()->Send(count, data, &sent)) && sent == count;
    };
    channel.receive = [stream](uint8_t* data, uint32_t count) {
        uint32_t wanted = count;
        uint32_t got = 0;
        return stream->get() != nullptr &&
               !platman::Failed(stream->get()->PrepareReceive(&wanted)) &&
               !platman::Failed(stream->get()->Receive(count, data, &got)) && got == count;
    };
    return channel;
}

} // namespace kinglet::agent::testing
