/*
 * Keeps one identity per host thread; a ScopedIdentity swaps another in and puts the earlier one
 * back on destruction.
 */
#include "kinglet/emulator/core/thread_identity.h"

namespace kinglet::device {

ThreadIdentity& currentThread() {
    thread_local ThreadIdentity identity;
    return identity;
}

ScopedIdentity::ScopedIdentity(const ThreadIdentity& identity) : m_saved(currentThread()) {
    currentThread() = identity;
}

ScopedIdentity::~ScopedIdentity() {
    currentThread() = m_saved;
}

} // namespace kinglet::device
