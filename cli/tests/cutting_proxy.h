// A loopback relay between the desktop and a device's connection service that
// breaks one reply: every connection is passed through both ways until the
// desktop sends the watched request on a stream (the raw bytes behind a
// connection's open-stream frame); of the device's answer only
// the first `cut` bytes reach the desktop, then the connection to the desktop
// ends (or, when stalling, stays open and silent). Without a cut it only
// counts the answer's bytes.
#pragma once

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kinglet::cli::testing {

class CuttingProxy {
public:
    enum class Break { None, Cut, Stall };

    // upstream: the device's service port on 127.0.0.1; request: the bytes of
    // the request header whose reply is broken.
    CuttingProxy(uint16_t upstream, std::vector<uint8_t> request, Break mode, size_t cut)
        : m_upstream(upstream), m_request(std::move(request)), m_mode(mode), m_cut(cut) {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = Loopback(0);
        socklen_t length = sizeof address;
        if (m_listener < 0 ||
            ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listener, 16) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_acceptor = std::thread([this] { Accept(); });
    }
    ~CuttingProxy() {
        m_stopping = true;
        ::shutdown(m_listener, SHUT_RDWR);
        if (m_acceptor.joinable())
            m_acceptor.join();
        for (std::thread& relay : m_relays)
            relay.join();
        ::close(m_listener);
    }
    CuttingProxy(const CuttingProxy&) = delete;
    CuttingProxy& operator=(const CuttingProxy&) = delete;

    uint16_t port() const { return m_port; }
    // Bytes of the answer that reached the desktop.
    size_t answered() const { return m_answered; }
    bool sawRequest() const { return m_sawRequest; }

private:
    static sockaddr_in Loopback(uint16_t port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return address;
    }

    void Accept() {
        for (;;) {
            const int desktop = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (desktop < 0 || m_stopping) {
                if (desktop >= 0)
                    ::close(desktop);
                return;
            }
            m_relays.emplace_back([this, desktop] { Relay(desktop); });
        }
    }

    void Relay(int desktop) {
        const int device = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in address = Loopback(m_upstream);
        if (device < 0 ||
            ::connect(device, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            ::close(desktop);
            if (device >= 0)
                ::close(device);
            return;
        }
        StreamBytes stream;    // what the desktop sent on this connection's stream
        bool watching = false; // the request went out: the device's bytes are its answer
        size_t passed = 0;
        char buffer[16384];
        while (!m_stopping) {
            pollfd ends[2] = {{desktop, POLLIN, 0}, {device, POLLIN, 0}};
            if (::poll(ends, 2, 100) < 0)
                break;
            if (ends[0].revents != 0) {
                const ssize_t n = ::recv(desktop, buffer, sizeof buffer, 0);
                if (n <= 0 || ::send(device, buffer, n, MSG_NOSIGNAL) != n)
                    break;
                if (!watching) {
                    const std::vector<uint8_t>& raw = stream.Add(buffer, static_cast<size_t>(n));
                    watching = std::search(raw.begin(), raw.end(), m_request.begin(),
                                           m_request.end()) != raw.end();
                    m_sawRequest = m_sawRequest || watching;
                }
            }
            if (ends[1].revents != 0) {
                const ssize_t n = ::recv(device, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                size_t give = static_cast<size_t>(n);
                if (watching && m_mode != Break::None)
                    give = std::min(give, m_cut - std::min(m_cut, passed));
                if (give > 0 && ::send(desktop, buffer, give, MSG_NOSIGNAL) != ssize_t(give))
                    break;
                if (watching) {
                    passed += give;
                    m_answered = passed;
                }
                if (watching && m_mode == Break::Cut && passed >= m_cut)
                    break; // the connection to the desktop ends here
                if (watching && m_mode == Break::Stall && passed >= m_cut)
                    Hold(desktop);
            }
        }
        ::close(desktop);
        ::close(device);
    }

    // Splits the desktop's bytes into the service's frames (u32 length of type
    // and payload, u16 type, payload) up to the open-stream frame; what follows
    // it is the stream's raw bytes.
    class StreamBytes {
    public:
        const std::vector<uint8_t>& Add(const char* data, size_t size) {
            if (m_open) {
                m_raw.insert(m_raw.end(), data, data + size);
                return m_raw;
            }
            m_frames.insert(m_frames.end(), data, data + size);
            size_t at = 0;
            while (m_frames.size() - at >= 6) {
                uint32_t length = 0;
                uint16_t type = 0;
                std::memcpy(&length, m_frames.data() + at, 4);
                std::memcpy(&type, m_frames.data() + at + 4, 2);
                if (m_frames.size() - at - 4 < length)
                    break;
                at += 4 + length;
                if (type == kOpenStream) {
                    m_open = true;
                    m_raw.assign(m_frames.begin() + static_cast<std::ptrdiff_t>(at),
                                 m_frames.end());
                    break;
                }
            }
            m_frames.erase(m_frames.begin(), m_frames.begin() + static_cast<std::ptrdiff_t>(at));
            return m_raw;
        }

    private:
        static constexpr uint16_t kOpenStream = 8;
        bool m_open = false;
        std::vector<uint8_t> m_frames; // not yet whole frames
        std::vector<uint8_t> m_raw;
    };

    // Keeps the desktop's end open and silent until it gives up or the proxy stops.
    void Hold(int desktop) {
        char buffer[4096];
        while (!m_stopping) {
            pollfd end{desktop, POLLIN, 0};
            if (::poll(&end, 1, 100) > 0 && ::recv(desktop, buffer, sizeof buffer, 0) <= 0)
                return;
        }
    }

    uint16_t m_upstream;
    std::vector<uint8_t> m_request;
    Break m_mode;
    size_t m_cut;
    int m_listener = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_sawRequest{false};
    std::atomic<size_t> m_answered{0};
    std::thread m_acceptor;
    std::vector<std::thread> m_relays;
};

} // namespace kinglet::cli::testing
