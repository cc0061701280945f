#include "kinglet/emulator/core/emulated_thread.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <thread>

#include "ceapi/fault.h"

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

}  // namespace

EmulatedThread::EmulatedThread(const ThreadIdentity& identity, Body body, Finish finish)
    : identity_(identity), body_(std::move(body)), finish_(std::move(finish)) {
  identity_.control = this;
}

void EmulatedThread::start(uint32_t initialSuspendCount) {
  suspendCount_ = initialSuspendCount;
  std::thread([self = shared_from_this()] { self->run(); }).detach();
}

void EmulatedThread::run() {
  currentThread() = identity_;
  uint32_t code = 0;
  try {
    checkpoint();
    code = body_();
  } catch (const ThreadExit& exit) {
    code = exit.exitCode;
  } catch (const ceapi::AccessFault& fault) {
    // An unhandled fault ends the thread, as an unhandled exception does on
    // the device.
    std::fprintf(stderr, "kinglet-device: thread 0x%08X ended by %s at 0x%08X\n",
                 identity_.threadId, fault.what(), fault.address());
    code = 0xC0000005;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "kinglet-device: thread 0x%08X ended by an exception: %s\n",
                 identity_.threadId, error.what());
    code = 0xE06D7363;
  }
  {
    std::lock_guard lock(mutex_);
    exitCode_ = code;
  }
  if (finish_) finish_(*this, code);
  {
    std::lock_guard lock(mutex_);
    finished_ = true;
  }
  changed_.notify_all();
  notifyWaiters();
}

uint32_t EmulatedThread::suspend() {
  std::lock_guard lock(mutex_);
  const uint32_t previous = suspendCount_;
  if (suspendCount_ < 127) ++suspendCount_;
  return previous;
}

uint32_t EmulatedThread::resume() {
  uint32_t previous;
  {
    std::lock_guard lock(mutex_);
    previous = suspendCount_;
    if (suspendCount_ > 0) --suspendCount_;
  }
  changed_.notify_all();
  return previous;
}

uint32_t EmulatedThread::suspendCount() const {
  std::lock_guard lock(mutex_);
  return suspendCount_;
}

void EmulatedThread::requestExit(uint32_t exitCode) {
  {
    std::lock_guard lock(mutex_);
    if (!exitRequested_) {
      exitRequested_ = true;
      requestedExitCode_ = exitCode;
    }
  }
  changed_.notify_all();
  notifyWaiters();
}

void EmulatedThread::checkpoint() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return exitRequested_ || suspendCount_ == 0; });
  if (exitRequested_) throw ThreadExit{requestedExitCode_};
}

void EmulatedThread::sleep(uint32_t milliseconds) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, std::chrono::milliseconds(milliseconds),
                    [this] { return exitRequested_; });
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
    if (self) self->checkpoint();
    if (ready()) return true;
    const auto now = Clock::now();
    if (!forever && now >= deadline) return false;
    auto slice = std::chrono::duration_cast<Clock::duration>(std::chrono::milliseconds(20));
    if (!forever && deadline - now < slice) slice = deadline - now;
    std::unique_lock lock(waitMutex());
    waitCondition().wait_for(lock, slice);
  }
}

void EmulatedThread::notifyWaiters() { waitCondition().notify_all(); }

bool EmulatedThread::finished() const {
  std::lock_guard lock(mutex_);
  return finished_;
}

uint32_t EmulatedThread::exitCode() const {
  std::lock_guard lock(mutex_);
  return exitCode_;
}

bool EmulatedThread::waitFinished(uint32_t milliseconds) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(milliseconds),
                           [this] { return finished_; });
}

}  // namespace kinglet::device
