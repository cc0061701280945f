// Pairs the desktop's end of a stream with a device program's end of the same
// identifier. Either end may arrive first; the first waits a bounded time for
// its partner. Ends with the same identifier pair in arrival order.
#pragma once

#include "kinglet/platman/guid.h"
#include "wire/socket.h"

#include <chrono>
#include <condition_variable>
#include <list>
#include <map>
#include <mutex>

namespace kinglet::platman {

class StreamRendezvous {
public:
    // The desktop's end, right after its open-stream request: waits for the
    // device's end; answers the request (success, or kTimeout) on the socket.
    // Returns the status that was answered.
    Status OfferDesktopEnd(const Guid& identifier, Socket socket,
                           std::chrono::milliseconds timeout);
    // The device's end: waits for the desktop's end and, once paired and the
    // desktop told, hands over its socket.
    Status AwaitDesktopEnd(const Guid& identifier, std::chrono::milliseconds timeout,
                           Socket* socket);
    // Accepts ends (again) after a Shutdown; device ends wait deviceWait.
    void Open(std::chrono::milliseconds deviceWait);
    std::chrono::milliseconds deviceWait();
    // Paired device ends, so that they can be broken when the device's
    // sessions end (it leaves the "on" state).
    void Track(int fd);
    void Untrack(int fd);
    void SetOwner(int fd, uint32_t processId);
    // Paired streams and ends still waiting for their partner.
    size_t OpenCount();
    // Shuts every tracked stream down; both ends' reads then fail.
    void BreakOpenStreams();
    // Shuts down the tracked streams that the process owns.
    void BreakStreamsOf(uint32_t processId);
    // Fails every waiting end, and every end that arrives until Open.
    void Shutdown();

private:
    enum class State { Waiting, Claimed, Paired, Failed };
    struct End {
        Guid identifier;
        Socket socket;
        State state = State::Waiting;
    };
    template <class Predicate>
    bool WaitFor(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds timeout,
                 Predicate done);

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::list<End*> m_desktopEnds;  // waiting for a device end
    std::list<End*> m_deviceEnds;   // waiting for a desktop end
    std::map<int, uint32_t> m_open; // paired device ends: descriptor, owner (0 none)
    bool m_shutdown = false;
    std::chrono::milliseconds m_deviceWait{10000};
};

// The rendezvous of this process's connection service.
StreamRendezvous& DeviceRendezvous();

} // namespace kinglet::platman
