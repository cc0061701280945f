#include "kinglet/emulator/core/thread_identity.h"

namespace kinglet::device {

ThreadIdentity& currentThread() {
  thread_local ThreadIdentity identity;
  return identity;
}

ScopedIdentity::ScopedIdentity(const ThreadIdentity& identity) : saved_(currentThread()) {
  currentThread() = identity;
}

ScopedIdentity::~ScopedIdentity() { currentThread() = saved_; }

}  // namespace kinglet::device
