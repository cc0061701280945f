// A TCP socket that owns its descriptor, with the whole-buffer send and
// receive that the protocol and the streams are built on.
#pragma once

#include "kinglet/platman/status.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace kinglet::platman {

struct Endpoint {
    std::string host;
    uint16_t port = 0;
};

// Parses "ADDR:PORT" (IPv4 dotted or "localhost"); false on anything else.
bool ParseEndpoint(const std::string& text, Endpoint* endpoint);
std::string FormatEndpoint(const Endpoint& endpoint);

class Socket {
public:
    Socket() = default;
    explicit Socket(int fd) : m_fd(fd) {}
    Socket(Socket&& other) noexcept
        : m_fd(std::exchange(other.m_fd, -1)), m_deadline(other.m_deadline) {}
    Socket& operator=(Socket&& other) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket();

    // Connects with a bounded wait; kUnreachable when nobody answers.
    static Status Connect(const Endpoint& endpoint, std::chrono::milliseconds timeout,
                          Socket* socket);

    bool valid() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    int Release() { return std::exchange(m_fd, -1); }
    void Close();
    // Wakes a thread blocked in this socket without giving up the descriptor.
    void Shutdown();

    // Sends every byte; kConnectionAborted when the peer is gone.
    Status SendAll(const void* data, size_t size);
    // Receives exactly size bytes; kConnectionAborted on end of stream or
    // error, kTimeout when the receive timeout or deadline ran out.
    Status ReceiveAll(void* data, size_t size);
    // Receives what is there, at most size and at least one byte; 0 at end of
    // stream, -1 on error or when the wait ran out (see LastReceiveTimedOut).
    long ReceiveSome(void* data, size_t size);
    // Right after a failed receive: true when it failed because the wait ran out.
    static bool LastReceiveTimedOut();
    // Bounds every later receive; a receive that waits longer fails.
    void SetReceiveTimeout(std::chrono::milliseconds timeout);
    // Bounds all later receives together: once the moment has passed every
    // receive fails, however the bytes trickle in. time_point::max() lifts it.
    void SetReceiveDeadline(std::chrono::steady_clock::time_point deadline);
    void SetNoDelay();
    std::string PeerName() const;

private:
    int m_fd = -1;
    std::chrono::steady_clock::time_point m_deadline = std::chrono::steady_clock::time_point::max();
};

class Listener {
public:
    // Listens on the endpoint; port 0 takes a free port (see endpoint()).
    Status Open(const Endpoint& endpoint);
    // Waits for the next connection; false once Close was called.
    bool Accept(Socket* socket);
    void Close();
    const Endpoint& endpoint() const { return m_endpoint; }

private:
    Socket m_socket;
    Endpoint m_endpoint;
};

} // namespace kinglet::platman
