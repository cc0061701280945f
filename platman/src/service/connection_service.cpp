/*
 * Accepts connections on one address and serves each in a thread of its own. The acceptor thread
 * joins finished sessions, then adds a list entry and a thread for the new socket; the session
 * calls Admit through its context to move from the waiting count to the authenticated one. One
 * mutex guards the list and its flags. Other threads only shut a socket down to wake its session,
 * which then clears its own entry. Start and Stop test the acceptor without a lock, so they must
 * not run at the same time.
 */
#include "kinglet/platman/connection_service.h"

#include "kinglet/host/owned_temp_folder.h"
#include "service/session.h"
#include "service/stream_rendezvous.h"
#include "wire/socket.h"

#include <iostream>
#include <list>
#include <mutex>
#include <sys/socket.h>
#include <thread>

namespace kinglet::platman {
namespace {

// Authenticated sessions, and connections still waiting for their hello, are
// counted apart: peers without the token can only ever take hello places, and
// when those run out the oldest waiting connection gives its place up, so they
// never keep the owner out.
constexpr size_t kMaxSessions = 64;
constexpr size_t kMaxWaitingHellos = 32;

} // namespace

struct ConnectionService::Impl {
    struct Running {
        std::thread thread;
        int fd = -1; // to wake the session at Stop
        bool authenticated = false;
        bool finished = false;
    };

    DeviceFacade* device = nullptr;
    ConnectionServiceOptions options;
    host::OwnedTempFolder staging; // when no staging folder was given
    Listener listener;
    std::thread acceptor;
    std::mutex mutex;
    // A list, because each session thread keeps a reference to its entry, which must stay put
    // while others are added and erased.
    std::list<Running> sessions;

    void AcceptLoop();
    void StartSession(Socket socket);
    bool Admit(Running& candidate);
    void ReapFinished();
};

void ConnectionService::Impl::ReapFinished() {
    std::lock_guard lock(mutex);
    for (auto it = sessions.begin(); it != sessions.end();) {
        if (it->finished) {
            // Joining under the mutex cannot deadlock on the entry's own update: the thread sets
            // the flag in its last locked step and then only closes its session.
            it->thread.join();
            it = sessions.erase(it);
        } else {
            ++it;
        }
    }
}

void ConnectionService::Impl::StartSession(Socket socket) {
    std::lock_guard lock(mutex);
    size_t waiting = 0;
    Running* oldestWaiting = nullptr;
    for (Running& running : sessions) {
        if (running.authenticated || running.finished)
            continue;
        ++waiting;
        // Entries are in order of arrival, so the first match is the oldest. Those already shut
        // down have -1 and are passed over, so a burst of connections closes a different one each
        // time.
        if (!oldestWaiting && running.fd >= 0)
            oldestWaiting = &running;
    }
    // With 32 waiting, the next connection pushes out the oldest and is itself taken in. The log
    // runs with the mutex held, so it must not call back into this service.
    if (waiting >= kMaxWaitingHellos && oldestWaiting) {
        options.log("too many connections without a hello; the oldest closed");
        ::shutdown(oldestWaiting->fd, SHUT_RDWR);
        oldestWaiting->fd = -1; // its session ends on its own and forgets it
    }
    Running& running = sessions.emplace_back();
    // Read before the socket is moved into the thread. The mutex is still held here, so even a
    // session that ends at once cannot be marked finished before its thread is stored.
    running.fd = socket.fd();
    running.thread = std::thread([this, &running, s = std::move(socket)]() mutable {
        SessionContext context{*device,
                               options.token,
                               options.pairingTimeout,
                               options.helloTimeout,
                               options.stagingFolder,
                               options.log,
                               [this, &running] { return Admit(running); }};
        Session session(context, std::move(s));
        session.Run();
        std::lock_guard done(mutex); // forget the descriptor before the session closes it
        running.fd = -1;
        running.finished = true;
    });
}

bool ConnectionService::Impl::Admit(Running& candidate) {
    std::lock_guard lock(mutex);
    size_t authenticated = 0;
    for (const Running& running : sessions)
        authenticated += running.authenticated && !running.finished;
    // Counting and marking happen under one lock, so two sessions cannot both take the last place:
    // with 63 authenticated the candidate becomes the 64th, and the next is refused.
    if (authenticated >= kMaxSessions)
        return false;
    candidate.authenticated = true;
    return true;
}

void ConnectionService::Impl::AcceptLoop() {
    Socket socket;
    while (listener.Accept(&socket)) {
        // Finished threads are joined only when another connection arrives, or at Stop.
        ReapFinished();
        StartSession(std::move(socket));
    }
}

ConnectionService::ConnectionService() : m_impl(std::make_unique<Impl>()) {}

ConnectionService::~ConnectionService() {
    Stop();
}

Status ConnectionService::Start(DeviceFacade& device, ConnectionServiceOptions options) {
    // The acceptor thread doubles as the "started" flag.
    if (m_impl->acceptor.joinable())
        return kFail;
    Endpoint endpoint;
    if (!ParseEndpoint(options.listen, &endpoint) || options.token.empty())
        return kInvalidArgument;
    if (!options.log)
        options.log = [](std::string_view text) { std::cerr << "platman: " << text << '\n'; };
    if (options.stagingFolder.empty()) {
        try {
            m_impl->staging = host::OwnedTempFolder("kinglet-copies-");
        } catch (const std::filesystem::filesystem_error&) {
            return kFail;
        }
        options.stagingFolder = m_impl->staging.Path();
    }
    if (Status status = m_impl->listener.Open(endpoint); Failed(status))
        return status;
    // Borrowed: the device must live until Stop has returned. It and the options are set before
    // the acceptor starts, because sessions read them without a lock.
    m_impl->device = &device;
    m_impl->options = std::move(options);
    DeviceRendezvous().Open(m_impl->options.pairingTimeout);
    m_impl->acceptor = std::thread([impl = m_impl.get()] { impl->AcceptLoop(); });
    return kOk;
}

void ConnectionService::Stop() {
    if (!m_impl->acceptor.joinable())
        return;
    // Ends the accept loop. Once the acceptor is joined, no session can be added, so the shutdown
    // below reaches them all.
    m_impl->listener.Close();
    m_impl->acceptor.join();
    DeviceRendezvous().Shutdown();
    {
        std::lock_guard lock(m_impl->mutex);
        for (auto& running : m_impl->sessions)
            if (running.fd >= 0)
                ::shutdown(running.fd, SHUT_RDWR);
    }
    // Without the mutex, since each session needs it for its last step and would otherwise never
    // finish.
    for (auto& running : m_impl->sessions)
        running.thread.join();
    m_impl->sessions.clear();
    m_impl->staging.Remove();
    m_impl->listener = Listener();
}

// Unlike Stop, this neither joins the threads nor closes the listener, so new connections are
// still accepted afterwards.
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

size_t ConnectionService::OpenConnections() {
    // Taken before the mutex, so the two counts are not one snapshot. Sessions still waiting for
    // their hello count as open.
    size_t open = DeviceRendezvous().OpenCount();
    std::lock_guard lock(m_impl->mutex);
    for (const auto& running : m_impl->sessions)
        if (!running.finished)
            ++open;
    return open;
}

std::string ConnectionService::address() const {
    return FormatEndpoint(m_impl->listener.endpoint());
}

uint16_t ConnectionService::port() const {
    return m_impl->listener.endpoint().port;
}

} // namespace kinglet::platman
