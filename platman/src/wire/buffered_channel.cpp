#include "wire/buffered_channel.h"

#include <algorithm>
#include <cstring>

namespace kinglet::platman {

BufferedChannel::BufferedChannel(Socket socket) : m_socket(std::move(socket)), m_in(kBufferBytes) {
    m_out.reserve(kBufferBytes);
}

Status BufferedChannel::Fail(Status status) {
    m_broken = true;
    return status;
}

Status BufferedChannel::Write(const void* data, size_t size) {
    if (m_broken)
        return kConnectionAborted;
    if (m_out.size() + size > kBufferBytes) {
        if (Status status = Flush(); Failed(status))
            return status;
        if (size >= kBufferBytes) {
            Status status = m_socket.SendAll(data, size);
            return Failed(status) ? Fail(status) : kOk;
        }
    }
    auto* bytes = static_cast<const uint8_t*>(data);
    m_out.insert(m_out.end(), bytes, bytes + size);
    return kOk;
}

Status BufferedChannel::Flush() {
    if (m_broken)
        return kConnectionAborted;
    if (m_out.empty())
        return kOk;
    Status status = m_socket.SendAll(m_out.data(), m_out.size());
    m_out.clear();
    return Failed(status) ? Fail(status) : kOk;
}

Status BufferedChannel::Read(void* data, size_t size) {
    if (Status status = Flush(); Failed(status))
        return status;
    auto* out = static_cast<uint8_t*>(data);
    while (size > 0) {
        if (m_inBegin == m_inEnd) {
            if (size >= kBufferBytes) {
                Status status = m_socket.ReceiveAll(out, size);
                return Failed(status) ? Fail(status) : kOk;
            }
            long got = m_socket.ReceiveSome(m_in.data(), m_in.size());
            if (got < 0 && Socket::LastReceiveTimedOut())
                return Fail(kTimeout);
            if (got <= 0)
                return Fail(kConnectionAborted);
            m_inBegin = 0;
            m_inEnd = static_cast<size_t>(got);
        }
        size_t take = std::min(size, m_inEnd - m_inBegin);
        std::memcpy(out, m_in.data() + m_inBegin, take);
        m_inBegin += take;
        out += take;
        size -= take;
    }
    return kOk;
}

Status BufferedChannel::Close() {
    Status status = m_broken ? kOk : Flush();
    m_broken = true;
    m_socket.Shutdown();
    m_socket.Close();
    return status;
}

} // namespace kinglet::platman
