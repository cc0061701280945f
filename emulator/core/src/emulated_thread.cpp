/*
 * Runs each emulated thread on a detached host thread and gives it suspend counts, exit requests,
 * sleeps and waits. Control is cooperative: suspend and requestExit only record what is wanted,
 * and the thread obeys when it reaches checkpoint. run waits out any initial suspension, calls the
 * body, turns whatever ended it into an exit code and then announces the end. State of one thread
 * is guarded by m_mutex and signalled through m_changed, while waits on device objects share one
 * condition.
 */
#include "kinglet/emulator/core/emulated_thread.h"

#include "ceapi/fault.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <thread>

namespace kinglet::device {

namespace {

// One lock and condition for every waiter on device objects (events,
// processes, threads): waits are rare and short, and one condition keeps the
// wake-up of any state change simple.
std::mutex& waitMutex() {
    static std::mutex mutex;
    return mutex;
}

std::condition_variable_any& waitCondition() {
    static std::condition_variable_any condition;
    return condition;
}

} // namespace

EmulatedThread::EmulatedThread(const ThreadIdentity& identity, Body body, Finish finish)
    : m_identity(identity), m_body(std::move(body)), m_finish(std::move(finish)) {
    // The identity points back at this object, so code that reads currentThread() can reach its
    // control.
    m_identity.control = this;
}

void EmulatedThread::start(uint32_t initialSuspendCount) {
    // Set before the host thread exists, so the first checkpoint in run already sees it.
    m_suspendCount = initialSuspendCount;
    // The captured shared pointer keeps the object alive while the detached thread runs, so the
    // object must already be owned by a shared_ptr.
    std::thread([self = shared_from_this()] { self->run(); }).detach();
}

void EmulatedThread::run() {
    currentThread() = m_identity;
    uint32_t code = 0;
    try {
        // Inside the try block, so a thread still suspended at its start can be told to exit
        // without its body ever running.
        checkpoint();
        code = m_body();
    } catch (const ThreadExit& exit) {
        code = exit.exitCode;
    } catch (const ceapi::AccessFault& fault) {
        // An unhandled fault ends the thread, as an unhandled exception does on
        // the device.
        std::fprintf(stderr, "kinglet-device: thread 0x%08X ended by %s at 0x%08X\n",
                     m_identity.threadId, fault.what(), fault.address());
        code = 0xC0000005;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kinglet-device: thread 0x%08X ended by an exception: %s\n",
                     m_identity.threadId, error.what());
        code = 0xE06D7363;
    }
    {
        // The code is stored before m_finish runs, and the lock is released so that the callback
        // can use methods that take it.
        std::lock_guard lock(m_mutex);
        m_exitCode = code;
    }
    if (m_finish)
        m_finish(*this, code);
    {
        // Set only after m_finish returns, so waitFinished does not report success while that work
        // is still going on.
        std::lock_guard lock(m_mutex);
        m_finished = true;
    }
    m_changed.notify_all();
    notifyWaiters();
}

// Returns the count before the call; at 127 the count stays where it is.
uint32_t EmulatedThread::suspend() {
    std::lock_guard lock(m_mutex);
    const uint32_t previous = m_suspendCount;
    if (m_suspendCount < 127)
        ++m_suspendCount;
    return previous;
}

// Returns the count before the call, so 1 means that this call lets the thread go on.
uint32_t EmulatedThread::resume() {
    uint32_t previous;
    {
        std::lock_guard lock(m_mutex);
        previous = m_suspendCount;
        if (m_suspendCount > 0)
            --m_suspendCount;
    }
    m_changed.notify_all();
    return previous;
}

uint32_t EmulatedThread::suspendCount() const {
    std::lock_guard lock(m_mutex);
    return m_suspendCount;
}

void EmulatedThread::requestExit(uint32_t exitCode) {
    {
        std::lock_guard lock(m_mutex);
        // The first request wins; later ones do not change the exit code.
        if (!m_exitRequested) {
            m_exitRequested = true;
            m_requestedExitCode = exitCode;
        }
    }
    // m_changed wakes a thread in sleep or checkpoint, notifyWaiters one in waitFor.
    m_changed.notify_all();
    notifyWaiters();
}

bool EmulatedThread::checkpoint() {
    std::unique_lock lock(m_mutex);
    // An exit request ends the wait even while the thread is suspended.
    m_changed.wait(lock, [this] { return m_exitRequested || m_suspendCount == 0; });
    if (!m_exitRequested)
        return true;
    // A throw that escapes a destructor during unwinding would terminate the program, so the
    // caller is told by false instead.
    if (std::uncaught_exceptions() > 0)
        return false;
    throw ThreadExit{m_requestedExitCode};
}

void EmulatedThread::sleep(uint32_t milliseconds) {
    std::unique_lock lock(m_mutex);
    // Only an exit request cuts the sleep short; a suspension takes effect at the checkpoint
    // afterwards, which locks m_mutex itself and so needs it released here.
    m_changed.wait_for(lock, std::chrono::milliseconds(milliseconds),
                       [this] { return m_exitRequested; });
    lock.unlock();
    checkpoint();
}

bool EmulatedThread::waitFor(EmulatedThread* self, const std::function<bool()>& ready,
                             uint32_t milliseconds) {
    // The condition may read device state under the device lock, so notifiers
    // never take the wait lock; a short poll covers a wake-up that slips between
    // a check and the wait.
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    const bool forever = milliseconds == 0xFFFFFFFF;
    for (;;) {
        if (self && !self->checkpoint())
            return false;
        // Tested before the deadline, so a timeout of 0 still checks the condition once.
        if (ready())
            return true;
        const auto now = Clock::now();
        if (!forever && now >= deadline)
            return false;
        auto slice = std::chrono::duration_cast<Clock::duration>(std::chrono::milliseconds(20));
        // Shortens the last poll: with 5 ms left it waits 5 ms, not 20.
        if (!forever && deadline - now < slice)
            slice = deadline - now;
        std::unique_lock lock(waitMutex());
        waitCondition().wait_for(lock, slice);
    }
}

void EmulatedThread::notifyWaiters() {
    waitCondition().notify_all();
}

bool EmulatedThread::finished() const {
    std::lock_guard lock(m_mutex);
    return m_finished;
}

uint32_t EmulatedThread::exitCode() const {
    std::lock_guard lock(m_mutex);
    return m_exitCode;
}

bool EmulatedThread::waitFinished(uint32_t milliseconds) const {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(milliseconds),
                              [this] { return m_finished; });
}

} // namespace kinglet::device
