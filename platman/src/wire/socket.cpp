/*
 * Carries bytes over IPv4 TCP for the frames and streams above it. Connect and Listener::Accept
 * both hand out blocking sockets with TCP_NODELAY set, and each Socket owns its descriptor, with
 * -1 meaning none. SendAll and ReceiveAll loop over partial transfers. ReceiveSome reports a
 * timeout through errno, so nothing may change errno before LastReceiveTimedOut reads it.
 */
#include "wire/socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kinglet::platman {
namespace {

bool ToAddress(const Endpoint& endpoint, sockaddr_in* address) {
    std::memset(address, 0, sizeof *address);
    address->sin_family = AF_INET;
    address->sin_port = htons(endpoint.port);
    std::string host = endpoint.host == "localhost" ? "127.0.0.1" : endpoint.host;
    // inet_pton takes only dotted addresses, so no name lookup can block here; "localhost" is the
    // one name mapped by hand.
    return inet_pton(AF_INET, host.c_str(), &address->sin_addr) == 1;
}

} // namespace

bool ParseEndpoint(const std::string& text, Endpoint* endpoint) {
    size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size())
        return false;
    unsigned port = 0;
    const char* first = text.data() + colon + 1;
    const char* last = text.data() + text.size();
    auto [end, error] = std::from_chars(first, last, port);
    // from_chars stops at the first character that is no digit, so "80x" leaves end before last.
    // 65536 parses as an unsigned and needs the range check, or the cast below would make it 0.
    if (error != std::errc() || end != last || port > 65535)
        return false;
    Endpoint parsed{text.substr(0, colon), static_cast<uint16_t>(port)};
    sockaddr_in address;
    if (!ToAddress(parsed, &address))
        return false;
    *endpoint = parsed;
    return true;
}

std::string FormatEndpoint(const Endpoint& endpoint) {
    return endpoint.host + ":" + std::to_string(endpoint.port);
}

Socket& Socket::operator=(Socket&& other) noexcept {
    // Without this test a self-move would close the very descriptor it is meant to keep.
    if (this != &other) {
        Close();
        m_fd = std::exchange(other.m_fd, -1);
        m_deadline = other.m_deadline;
    }
    return *this;
}

Socket::~Socket() {
    Close();
}

void Socket::Close() {
    // The member becomes -1 as the descriptor is closed, so a second Close or the destructor
    // cannot close a number that the system has since given to something else.
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
}

void Socket::Shutdown() {
    if (m_fd >= 0)
        ::shutdown(m_fd, SHUT_RDWR);
}

Status Socket::Connect(const Endpoint& endpoint, std::chrono::milliseconds timeout,
                       Socket* socket) {
    sockaddr_in address;
    if (!ToAddress(endpoint, &address))
        return kInvalidArgument;
    // Non-blocking only while connecting, so that poll can bound the wait by the timeout.
    Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!s.valid())
        return kFail;
    int rc = ::connect(s.fd(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    if (rc != 0 && errno != EINPROGRESS)
        return kUnreachable;
    if (rc != 0) {
        pollfd waiting{s.fd(), POLLOUT, 0};
        int ready = ::poll(&waiting, 1, static_cast<int>(timeout.count()));
        int error = 0;
        socklen_t length = sizeof error;
        // poll also reports a refused connection as ready; SO_ERROR tells whether the attempt
        // succeeded.
        if (ready <= 0 || ::getsockopt(s.fd(), SOL_SOCKET, SO_ERROR, &error, &length) != 0 ||
            error != 0)
            return kUnreachable;
    }
    // Back to blocking mode: SendAll would take EAGAIN from a full send buffer for a lost
    // connection.
    int flags = ::fcntl(s.fd(), F_GETFL);
    ::fcntl(s.fd(), F_SETFL, flags & ~O_NONBLOCK);
    s.SetNoDelay();
    *socket = std::move(s);
    return kOk;
}

Status Socket::SendAll(const void* data, size_t size) {
    auto* bytes = static_cast<const uint8_t*>(data);
    while (size > 0) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE,
        // which by default ends the process.
        ssize_t sent = ::send(m_fd, bytes, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return kConnectionAborted;
        bytes += sent;
        size -= static_cast<size_t>(sent);
    }
    return kOk;
}

Status Socket::ReceiveAll(void* data, size_t size) {
    auto* bytes = static_cast<uint8_t*>(data);
    while (size > 0) {
        long got = ReceiveSome(bytes, size);
        if (got < 0 && LastReceiveTimedOut())
            return kTimeout;
        if (got <= 0)
            return kConnectionAborted;
        bytes += got;
        size -= static_cast<size_t>(got);
    }
    return kOk;
}

long Socket::ReceiveSome(void* data, size_t size) {
    if (m_deadline != std::chrono::steady_clock::time_point::max()) {
        for (;;) {
            // Worked out again after each interrupted poll, so signals cannot extend the wait.
            // Rounding up turns 0.4 ms into 1 ms; rounding down would give 0 and time out early.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                m_deadline - std::chrono::steady_clock::now());
            pollfd waiting{m_fd, POLLIN, 0};
            const int ready =
                left.count() <= 0 ? 0 : ::poll(&waiting, 1, static_cast<int>(left.count()));
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready == 0)
                errno = EAGAIN; // as a receive timeout reports it
            if (ready <= 0)
                return -1;
            break;
        }
    }
    for (;;) {
        ssize_t got = ::recv(m_fd, data, size, 0);
        if (got < 0 && errno == EINTR)
            continue;
        return got < 0 ? -1 : static_cast<long>(got);
    }
}

void Socket::SetReceiveTimeout(std::chrono::milliseconds timeout) {
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    // 1500 ms becomes 1 second and 500000 microseconds. A timeout of zero means no limit to
    // SO_RCVTIMEO.
    tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
    ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

bool Socket::LastReceiveTimedOut() {
    return errno == EAGAIN || errno == EWOULDBLOCK;
}

void Socket::SetReceiveDeadline(std::chrono::steady_clock::time_point deadline) {
    m_deadline = deadline;
}

void Socket::SetNoDelay() {
    int on = 1;
    ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

std::string Socket::PeerName() const {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getpeername(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return "?";
    char host[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address.sin_addr, host, sizeof host);
    return FormatEndpoint({host, ntohs(address.sin_port)});
}

Status Listener::Open(const Endpoint& endpoint) {
    sockaddr_in address;
    if (!ToAddress(endpoint, &address))
        return kInvalidArgument;
    Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!s.valid())
        return kFail;
    // Lets a restarted listener bind its port while old connections on it are still in TIME_WAIT.
    int on = 1;
    ::setsockopt(s.fd(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(s.fd(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(s.fd(), 16) != 0)
        return kAccessDenied;
    // With port 0 the kernel picks the port, so the real one is read back for endpoint().
    socklen_t length = sizeof address;
    ::getsockname(s.fd(), reinterpret_cast<sockaddr*>(&address), &length);
    m_endpoint = {endpoint.host, ntohs(address.sin_port)};
    m_socket = std::move(s);
    return kOk;
}

bool Listener::Accept(Socket* socket) {
    for (;;) {
        int fd = ::accept4(m_socket.fd(), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
            *socket = Socket(fd);
            socket->SetNoDelay();
            return true;
        }
        // A signal, or a peer that left before it was accepted, must not end the accept loop.
        if (errno == EINTR || errno == ECONNABORTED)
            continue;
        if (errno == EMFILE || errno == ENFILE) {
            ::poll(nullptr, 0, 50); // out of descriptors: back off instead of spinning
            continue;
        }
        return false;
    }
}

void Listener::Close() {
    // The shutdown makes a blocked accept4 fail, so Accept returns false. The descriptor stays
    // open, so its number cannot be reused while another thread is still in that call.
    m_socket.Shutdown();
}

} // namespace kinglet::platman
