// The desktop's end of a stream: its own TCP connection carrying raw bytes.
// Each send leaves at once (a request must not wait for the next receive);
// receives read ahead, so a list of small records costs few system calls.
#pragma once

#include "kinglet/platman/interfaces.h"
#include "wire/buffered_channel.h"

#include <mutex>

namespace kinglet::platman {

class Stream final : public RefCounted<IStream> {
public:
    explicit Stream(Socket socket) : m_channel(std::move(socket)) {}

    Status Send(uint32_t byteCount, const void* buffer, uint32_t* bytesSent) override;
    Status PrepareReceive(uint32_t* byteCount) override;
    Status Receive(uint32_t byteCount, void* buffer, uint32_t* bytesReceived) override;
    Status Close() override;
    Status SetReceiveTimeout(uint32_t milliseconds) override;

private:
    ~Stream() override;
    BufferedChannel m_channel;
    bool m_closed = false;
};

} // namespace kinglet::platman
