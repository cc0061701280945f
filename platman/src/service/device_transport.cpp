// The C entries through which CETLSTUB.DLL opens and uses the device's end of
// a stream.
#include "kinglet/platman/device_transport.h"

#include "kinglet/platman/connection_service.h"
#include "service/stream_rendezvous.h"
#include "wire/buffered_channel.h"

using namespace kinglet::platman;

struct KingletDeviceStream {
    explicit KingletDeviceStream(Socket socket) : channel(std::move(socket)) {}
    BufferedChannel channel;
};

extern "C" {

KingletDeviceStream* KingletTransportOpen(const uint8_t identifier[16]) {
    if (!identifier)
        return nullptr;
    Guid guid;
    std::copy(identifier, identifier + 16, guid.bytes.begin());
    Socket socket;
    if (Failed(DeviceRendezvous().AwaitDesktopEnd(guid, DeviceRendezvous().deviceWait(), &socket)))
        return nullptr;
    socket.SetNoDelay();
    DeviceRendezvous().Track(socket.fd());
    return new KingletDeviceStream(std::move(socket));
}

void KingletTransportSetOwner(KingletDeviceStream* stream, uint32_t processId) {
    if (stream && stream->channel.socket().valid())
        DeviceRendezvous().SetOwner(stream->channel.socket().fd(), processId);
}

int32_t KingletTransportWrite(KingletDeviceStream* stream, const void* buffer, uint32_t byteCount) {
    if (!stream || (!buffer && byteCount))
        return kPointer;
    return stream->channel.Write(buffer, byteCount);
}

int32_t KingletTransportRead(KingletDeviceStream* stream, void* buffer, uint32_t byteCount,
                             uint32_t* bytesRead) {
    if (bytesRead)
        *bytesRead = 0;
    if (!stream || (!buffer && byteCount))
        return kPointer;
    Status status = stream->channel.Read(buffer, byteCount);
    if (Succeeded(status) && bytesRead)
        *bytesRead = byteCount;
    return status;
}

int32_t KingletTransportClose(KingletDeviceStream* stream) {
    if (!stream)
        return kPointer;
    // Forget the descriptor before it is closed, so that it is never shut down
    // after another connection took its number.
    if (stream->channel.socket().valid())
        DeviceRendezvous().Untrack(stream->channel.socket().fd());
    return stream->channel.Close();
}
}

void kinglet::platman::EndStreamsOfProcess(uint32_t processId) {
    DeviceRendezvous().BreakStreamsOf(processId);
}

extern "C" {

void KingletTransportFree(KingletDeviceStream* stream) {
    if (!stream)
        return;
    KingletTransportClose(stream);
    delete stream;
}
}
