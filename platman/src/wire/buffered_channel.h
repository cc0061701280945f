// A byte stream over a socket that gathers small writes and reads ahead, so
// that a list of thousands of records costs a few system calls. Pending writes
// go out before the channel waits for incoming bytes.
#pragma once

#include "wire/socket.h"

#include <cstddef>
#include <vector>

namespace kinglet::platman {

class BufferedChannel {
public:
    static constexpr size_t kBufferBytes = 256 * 1024;

    explicit BufferedChannel(Socket socket);

    // Buffers the bytes; a full buffer is sent at once.
    Status Write(const void* data, size_t size);
    Status Flush();
    // Sends what is pending, then delivers exactly size bytes or fails.
    Status Read(void* data, size_t size);
    // Flushes and ends the stream in both directions.
    Status Close();
    bool broken() const { return m_broken; }
    Socket& socket() { return m_socket; }

private:
    Status Fail(Status status);
    Socket m_socket;
    std::vector<uint8_t> m_out;
    std::vector<uint8_t> m_in;
    size_t m_inBegin = 0;
    size_t m_inEnd = 0;
    bool m_broken = false;
};

} // namespace kinglet::platman
