#pragma once
// One emulated thread of a device program: real host code on its own host
// thread, carrying its emulated identity. Suspension and termination asked for
// by other threads take effect at the thread's next platform call (its
// checkpoint) or at once while it waits inside one.

#include "kinglet/emulator/core/thread_identity.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace kinglet::device {

// Thrown inside a device thread to unwind it when it exits or is terminated;
// the thread's trampoline catches it. Device code should let it pass.
struct ThreadExit {
    uint32_t exitCode;
};

class EmulatedThread : public std::enable_shared_from_this<EmulatedThread> {
public:
    using Body = std::function<uint32_t()>;
    // Called on the thread itself once its body has ended (normally or not).
    using Finish = std::function<void(EmulatedThread&, uint32_t exitCode)>;

    EmulatedThread(const ThreadIdentity& identity, Body body, Finish finish);
    EmulatedThread(const EmulatedThread&) = delete;
    EmulatedThread& operator=(const EmulatedThread&) = delete;

    uint32_t threadId() const { return m_identity.threadId; }
    uint32_t processId() const { return m_identity.ownerProcessId; }

    // Starts the host thread (suspended threads wait at their first checkpoint).
    // The thread keeps itself alive until its body has ended.
    void start(uint32_t initialSuspendCount);

    // From any thread. Suspend and resume return the previous suspend count.
    uint32_t suspend();
    uint32_t resume();
    uint32_t suspendCount() const;
    void requestExit(uint32_t exitCode);

    // On the thread itself: waits while suspended, unwinds when asked to exit.
    // A thread already unwinding (a destructor's platform call on its way
    // out) is not unwound a second time, which would end the whole device:
    // the call goes on, and false tells a waiting call to give up.
    bool checkpoint();
    // On the thread itself: sleeps, woken early (and unwound) by an exit request.
    void sleep(uint32_t milliseconds);
    // Waits until `ready` holds (false on timeout; 0xFFFFFFFF waits for ever).
    // `self` is the waiting device thread, or null for a host thread; a device
    // thread is unwound when asked to exit meanwhile.
    static bool waitFor(EmulatedThread* self, const std::function<bool()>& ready,
                        uint32_t milliseconds);
    // Wakes every thread waiting in waitFor so it re-checks its condition.
    static void notifyWaiters();

    bool finished() const;
    uint32_t exitCode() const;
    // Waits until the body has ended; false on timeout.
    bool waitFinished(uint32_t milliseconds) const;

private:
    void run();

    ThreadIdentity m_identity;
    Body m_body;
    Finish m_finish;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    uint32_t m_suspendCount = 0;
    bool m_exitRequested = false;
    uint32_t m_requestedExitCode = 0;
    bool m_finished = false;
    uint32_t m_exitCode = 0;
};

} // namespace kinglet::device
