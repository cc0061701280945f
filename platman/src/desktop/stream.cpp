/*
 * Passes sends and receives on to one buffered channel and turns calls away once the stream is
 * closed. Byte counts are all or nothing: they are zeroed first and set to the full request only
 * on success.
 */
#include "desktop/stream.h"

namespace kinglet::platman {

Stream::~Stream() {
    if (!m_closed)
        m_channel.Close();
}

Status Stream::Send(uint32_t byteCount, const void* buffer, uint32_t* bytesSent) {
    if (bytesSent)
        *bytesSent = 0;
    if (m_closed)
        return kConnectionAborted;
    // A null buffer is fine as long as no bytes are asked for.
    if (!buffer && byteCount)
        return kPointer;
    Status status = m_channel.Write(buffer, byteCount);
    if (Succeeded(status))
        status = m_channel.Flush();
    if (Succeeded(status) && bytesSent)
        *bytesSent = byteCount;
    return status;
}

Status Stream::PrepareReceive(uint32_t* byteCount) {
    if (!byteCount)
        return kPointer;
    if (m_closed || m_channel.broken())
        return kConnectionAborted;
    return m_channel.Flush();
}

Status Stream::Receive(uint32_t byteCount, void* buffer, uint32_t* bytesReceived) {
    if (bytesReceived)
        *bytesReceived = 0;
    if (m_closed)
        return kConnectionAborted;
    if (!buffer && byteCount)
        return kPointer;
    Status status = m_channel.Read(buffer, byteCount);
    if (Succeeded(status) && bytesReceived)
        *bytesReceived = byteCount;
    return status;
}

Status Stream::SetReceiveTimeout(uint32_t milliseconds) {
    if (m_closed)
        return kConnectionAborted;
    m_channel.socket().SetReceiveTimeout(std::chrono::milliseconds(milliseconds));
    return kOk;
}

Status Stream::Close() {
    if (m_closed)
        return kOk;
    // Set before the channel closes, so that even after a failed close later calls are refused and
    // the destructor does not close again.
    m_closed = true;
    return m_channel.Close();
}

} // namespace kinglet::platman
