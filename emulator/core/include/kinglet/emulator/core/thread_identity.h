#pragma once
// The emulated identity of the host thread that makes a platform call: which
// device thread it is, in which process it currently runs, its mode, access key,
// priority and last error. Each emulated thread runs on its own host thread;
// the identity is thread-local so every ceapi call sees its caller.

#include "kinglet/emulator/memory/memory_access.h"

#include <cstdint>

namespace kinglet::device {

class EmulatedThread;

struct ThreadIdentity {
    uint32_t threadId = 0;
    uint32_t ownerProcessId = 0;   // the process the thread belongs to
    uint32_t currentProcessId = 0; // the process it runs in (differs inside a callback)
    uint32_t currentSlotBase = 0;  // slot of the current process: what slot 0 shows
    bool kernelMode = false;
    uint32_t accessKey = 0;
    int priority = 251; // 0 to 255
    uint32_t lastError = 0;
    EmulatedThread* control = nullptr; // suspension and termination of device threads

    emulator::AccessContext accessContext() const {
        return {kernelMode, accessKey, currentSlotBase};
    }
};

// The calling host thread's identity. A host thread that is no device thread
// (a test's main thread, the emulator's own workers) has an identity of its
// own, all zero until set.
ThreadIdentity& currentThread();

// Puts an identity in place for a scope and restores the previous one.
class ScopedIdentity {
public:
    explicit ScopedIdentity(const ThreadIdentity& identity);
    ~ScopedIdentity();
    ScopedIdentity(const ScopedIdentity&) = delete;
    ScopedIdentity& operator=(const ScopedIdentity&) = delete;

private:
    ThreadIdentity m_saved;
};

} // namespace kinglet::device
