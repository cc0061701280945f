#include "kinglet/platman/connection_service.h"

#include "service/session.h"
#include "service/stream_rendezvous.h"
#include "wire/socket.h"

#include <iostream>
#include <list>
#include <mutex>
#include <stdlib.h>
#include <sys/socket.h>
#include <thread>

namespace kinglet::platman {
namespace {

constexpr size_t kMaxSessions = 64;

std::filesystem::path MakePrivateFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "kinglet-copies-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        return {};
    return pattern;
}

} // namespace

struct ConnectionService::Impl {
    struct Running {
        std::thread thread;
        int fd = -1; // to wake the session at Stop
        bool finished = false;
    };

    DeviceFacade* device = nullptr;
    ConnectionServiceOptions options;
    bool ownsStaging = false;
    Listener listener;
    std::thread acceptor;
    std::mutex mutex;
    std::list<Running> sessions;

    void AcceptLoop();
    void StartSession(Socket socket);
    void ReapFinished();
};

void ConnectionService::Impl::ReapFinished() {
    std::lock_guard lock(mutex);
    for (auto it = sessions.begin(); it != sessions.end();) {
        if (it->finished) {
            it->thread.join();
            it = sessions.erase(it);
        } else {
            ++it;
        }
    }
}

void ConnectionService::Impl::StartSession(Socket socket) {
    std::lock_guard lock(mutex);
    if (sessions.size() >= kMaxSessions) {
        options.log(socket.PeerName() + ": too many connections; refused");
        return;
    }
    Running& running = sessions.emplace_back();
    running.fd = socket.fd();
    running.thread = std::thread([this, &running, s = std::move(socket)]() mutable {
        SessionContext context{*device, options.token, options.pairingTimeout,
                               options.stagingFolder, options.log};
        Session session(context, std::move(s));
        session.Run();
        std::lock_guard done(mutex); // forget the descriptor before the session closes it
        running.fd = -1;
        running.finished = true;
    });
}

void ConnectionService::Impl::AcceptLoop() {
    Socket socket;
    while (listener.Accept(&socket)) {
        ReapFinished();
        StartSession(std::move(socket));
    }
}

ConnectionService::ConnectionService() : m_impl(std::make_unique<Impl>()) {}

ConnectionService::~ConnectionService() {
    Stop();
}

Status ConnectionService::Start(DeviceFacade& device, ConnectionServiceOptions options) {
    if (m_impl->acceptor.joinable())
        return kFail;
    Endpoint endpoint;
    if (!ParseEndpoint(options.listen, &endpoint) || options.token.empty())
        return kInvalidArgument;
    if (!options.log)
        options.log = [](std::string_view text) { std::cerr << "platman: " << text << '\n'; };
    if (options.stagingFolder.empty()) {
        options.stagingFolder = MakePrivateFolder();
        if (options.stagingFolder.empty())
            return kFail;
        m_impl->ownsStaging = true;
    }
    if (Status status = m_impl->listener.Open(endpoint); Failed(status))
        return status;
    m_impl->device = &device;
    m_impl->options = std::move(options);
    DeviceRendezvous().Open(m_impl->options.pairingTimeout);
    m_impl->acceptor = std::thread([impl = m_impl.get()] { impl->AcceptLoop(); });
    return kOk;
}

void ConnectionService::Stop() {
    if (!m_impl->acceptor.joinable())
        return;
    m_impl->listener.Close();
    m_impl->acceptor.join();
    DeviceRendezvous().Shutdown();
    {
        std::lock_guard lock(m_impl->mutex);
        for (auto& running : m_impl->sessions)
            if (running.fd >= 0)
                ::shutdown(running.fd, SHUT_RDWR);
    }
    for (auto& running : m_impl->sessions)
        running.thread.join();
    m_impl->sessions.clear();
    if (m_impl->ownsStaging) {
        std::error_code ignored;
        std::filesystem::remove_all(m_impl->options.stagingFolder, ignored);
    }
    m_impl->listener = Listener();
}

void ConnectionService::EndSessions() {
    {
        std::lock_guard lock(m_impl->mutex);
        for (auto& running : m_impl->sessions)
            if (running.fd >= 0)
                ::shutdown(running.fd, SHUT_RDWR);
    }
    DeviceRendezvous().BreakOpenStreams();
    if (m_impl->options.log)
        m_impl->options.log("device left the on state; sessions ended");
}

std::string ConnectionService::address() const {
    return FormatEndpoint(m_impl->listener.endpoint());
}

uint16_t ConnectionService::port() const {
    return m_impl->listener.endpoint().port;
}

} // namespace kinglet::platman
