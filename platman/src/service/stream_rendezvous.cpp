#include "service/stream_rendezvous.h"

#include "wire/message.h"

#include <algorithm>
#include <sys/socket.h>

namespace kinglet::platman {
namespace {

Status AnswerOpenStream(Socket& socket, Status status) {
    wire::Writer reply;
    reply.I32(status);
    return wire::SendReply(socket, wire::Type::OpenStream, reply);
}

template <class List> typename List::value_type TakeWaiting(List& ends, const Guid& identifier) {
    auto found = std::find_if(ends.begin(), ends.end(),
                              [&](auto* end) { return end->identifier == identifier; });
    if (found == ends.end())
        return nullptr;
    auto* end = *found;
    ends.erase(found);
    return end;
}

} // namespace

template <class Predicate>
bool StreamRendezvous::WaitFor(std::unique_lock<std::mutex>& lock,
                               std::chrono::milliseconds timeout, Predicate done) {
    return m_changed.wait_for(lock, timeout, [&] { return m_shutdown || done(); });
}

Status StreamRendezvous::OfferDesktopEnd(const Guid& identifier, Socket socket,
                                         std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    if (End* device = TakeWaiting(m_deviceEnds, identifier)) {
        // The device came first: tell the desktop, then give the device its socket.
        device->state = State::Claimed;
        lock.unlock();
        Status status = AnswerOpenStream(socket, kOk);
        lock.lock();
        device->socket = std::move(socket);
        device->state = Succeeded(status) ? State::Paired : State::Failed;
        m_changed.notify_all();
        return status;
    }
    End desktop{identifier, std::move(socket)};
    m_desktopEnds.push_back(&desktop);
    WaitFor(lock, timeout, [&] { return desktop.state != State::Waiting; });
    if (desktop.state == State::Waiting) {
        // Nobody came (or the service stops): answer the failure ourselves.
        m_desktopEnds.remove(&desktop);
        lock.unlock();
        AnswerOpenStream(desktop.socket, kTimeout);
        return kTimeout;
    }
    return kOk; // the device end took the socket and answered
}

Status StreamRendezvous::AwaitDesktopEnd(const Guid& identifier, std::chrono::milliseconds timeout,
                                         Socket* socket) {
    std::unique_lock lock(m_mutex);
    if (m_shutdown)
        return kNotReady;
    if (End* desktop = TakeWaiting(m_desktopEnds, identifier)) {
        // The desktop came first: take its socket, answer, and wake its waiter.
        Socket taken = std::move(desktop->socket);
        desktop->state = State::Paired;
        m_changed.notify_all();
        lock.unlock();
        Status status = AnswerOpenStream(taken, kOk);
        if (Failed(status))
            return status;
        *socket = std::move(taken);
        return kOk;
    }
    End device{identifier, Socket()};
    m_deviceEnds.push_back(&device);
    WaitFor(lock, timeout,
            [&] { return device.state == State::Paired || device.state == State::Failed; });
    // A claimed end is being answered right now; it is not given up.
    m_changed.wait(lock, [&] { return device.state != State::Claimed; });
    if (device.state == State::Waiting) {
        m_deviceEnds.remove(&device);
        return kTimeout;
    }
    if (device.state == State::Failed)
        return kConnectionAborted;
    *socket = std::move(device.socket);
    return kOk;
}

void StreamRendezvous::Open(std::chrono::milliseconds deviceWait) {
    std::lock_guard lock(m_mutex);
    m_shutdown = false;
    m_deviceWait = deviceWait;
}

std::chrono::milliseconds StreamRendezvous::deviceWait() {
    std::lock_guard lock(m_mutex);
    return m_deviceWait;
}

void StreamRendezvous::Shutdown() {
    std::lock_guard lock(m_mutex);
    m_shutdown = true;
    m_changed.notify_all();
}

void StreamRendezvous::Track(int fd) {
    std::lock_guard lock(m_mutex);
    m_open[fd] = 0;
}

void StreamRendezvous::SetOwner(int fd, uint32_t processId) {
    std::lock_guard lock(m_mutex);
    if (auto found = m_open.find(fd); found != m_open.end())
        found->second = processId;
}

size_t StreamRendezvous::OpenCount() {
    std::lock_guard lock(m_mutex);
    return m_open.size() + m_desktopEnds.size() + m_deviceEnds.size();
}

void StreamRendezvous::BreakStreamsOf(uint32_t processId) {
    std::lock_guard lock(m_mutex);
    for (auto [fd, owner] : m_open)
        if (owner == processId && processId != 0)
            ::shutdown(fd, SHUT_RDWR);
}

void StreamRendezvous::Untrack(int fd) {
    std::lock_guard lock(m_mutex);
    m_open.erase(fd);
}

void StreamRendezvous::BreakOpenStreams() {
    std::lock_guard lock(m_mutex);
    for (auto [fd, owner] : m_open)
        ::shutdown(fd, SHUT_RDWR);
}

StreamRendezvous& DeviceRendezvous() {
    static StreamRendezvous rendezvous;
    return rendezvous;
}

} // namespace kinglet::platman
