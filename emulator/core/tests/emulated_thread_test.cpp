#include "kinglet/emulator/core/emulated_thread.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace kinglet::device {
namespace {

// Stands for a resource owned inside a library call: its destructor makes
// platform calls (each a checkpoint), as closing a registry key does.
struct ClosesWithPlatformCalls {
    EmulatedThread*& self;
    std::atomic<int>& closed;
    ~ClosesWithPlatformCalls() {
        self->checkpoint();
        EmulatedThread::waitFor(
            self, [] { return false; }, 0xFFFFFFFF);
        ++closed;
    }
};

// A thread asked to stop while it is inside such a call unwinds once: the
// destructor's calls on the way out neither throw again (which would end the
// whole process) nor wait for ever, and the thread ends with the code asked for.
TEST(EmulatedThread, StoppingAThreadInsideACallThatOwnsResourcesEndsOnlyTheThread) {
    std::atomic<bool> inside{false};
    std::atomic<int> closed{0};
    EmulatedThread* self = nullptr;
    ThreadIdentity identity;
    identity.threadId = 0x1234;
    auto thread = std::make_shared<EmulatedThread>(
        identity,
        [&]() -> uint32_t {
            ClosesWithPlatformCalls resource{self, closed};
            inside = true;
            for (;;)
                self->sleep(5); // a long import: platform call after platform call
        },
        nullptr);
    self = thread.get();
    thread->start(0);
    while (!inside)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    thread->requestExit(77);
    ASSERT_TRUE(thread->waitFinished(5000));
    EXPECT_EQ(thread->exitCode(), 77u);
    EXPECT_EQ(closed, 1);
}

} // namespace
} // namespace kinglet::device
