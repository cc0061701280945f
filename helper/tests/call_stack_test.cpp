// GetCallStack through the helper: the platform's call on OS 5 devices, the
// helper's own walk on OS 4 devices; both start at the thread's saved context
// and refuse the same bad arguments.
#include <ceapi/ceapi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "helper_device.h"
#include "kinglet/emulator/kernel/kernel_layout.h"

namespace kinglet::helper::testing {
namespace {

namespace kl = emulator::kernel_layout;

class CallStacks : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        device_ = std::make_unique<HelperDevice>(GetParam(), u"explorer.exe");
        auto& kernel = device_->kernel();
        std::lock_guard lock(kernel.mutex());
        const uint32_t process = kernel.processes().at(2);  // device.exe
        thread_ = kernel.threadsOf(process).front();
        threadId_ = kernel.threadId(thread_);
        ownerId_ = kernel.processId(process);
        slotBase_ = kernel.slotBase(process);
    }
    void TearDown() override {
        if (handle_ != 0) CloseHandle(handle_);
    }
    uint32_t Handle() {
        if (handle_ == 0) handle_ = device_->helper().OpenThreadById(0, 0, threadId_);
        return handle_;
    }
    uint32_t ContextWord(int index) { return device_->Read32(thread_ + kl::thread::kContext + 4 * index); }

    std::unique_ptr<HelperDevice> device_;
    uint32_t thread_ = 0, threadId_ = 0, ownerId_ = 0, slotBase_ = 0, handle_ = 0;
};

TEST_P(CallStacks, TheInnermostFrameIsTheSavedContext) {
    ASSERT_NE(Handle(), 0u);
    ceapi::ExtendedCallFrame frames[8] = {};
    const uint32_t count = device_->helper().GetCallStack(Handle(), 8, frames, ceapi::kStackExtended, 0);
    ASSERT_GE(count, 1u) << "error " << GetLastError();
    const uint32_t pc = ContextWord(15);
    EXPECT_EQ(frames[0].returnAddress, pc < 0x02000000 ? pc | slotBase_ : pc);
    EXPECT_EQ(frames[0].framePointer, ContextWord(13));
    EXPECT_EQ(frames[0].process, ownerId_);

    // Plain frames carry the same return addresses; frames of the thread's own
    // process are kept with the in-process flag.
    ceapi::CallFrame plain[8] = {};
    ASSERT_EQ(device_->helper().GetCallStack(Handle(), 8, plain, ceapi::kStackInProcessOnly, 0), count);
    for (uint32_t i = 0; i < count; ++i) EXPECT_EQ(plain[i].returnAddress, frames[i].returnAddress);
}

TEST_P(CallStacks, BadArgumentsFailWithoutStoringFrames) {
    ASSERT_NE(Handle(), 0u);
    struct Case {
        const char* what;
        uint32_t thread, maxFrames, flags, skip;
    };
    const Case cases[] = {
        {"no frames asked for", Handle(), 0, 0, 0},
        {"unknown flag", Handle(), 8, 16, 0},
        {"skip above 65536", Handle(), 8, 0, 65537},
        {"more skipped than there are", Handle(), 8, 0, 1000},
        {"a process instead of a thread", ownerId_, 8, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        uint32_t frames[8];
        std::fill(std::begin(frames), std::end(frames), 0xCDCDCDCD);
        SetLastError(0);
        EXPECT_EQ(device_->helper().GetCallStack(c.thread, c.maxFrames, frames, c.flags, c.skip), 0u);
        EXPECT_EQ(GetLastError(), ceapi::error::kInvalidParameter);
        if (c.skip == 0) {
            EXPECT_TRUE(std::all_of(std::begin(frames), std::end(frames), [](uint32_t f) { return f == 0xCDCDCDCD; }));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Profiles, CallStacks, ::testing::Values("generic-arm-4", "quillon-arm-5"),
                         ProfileTestName);

}  // namespace
}  // namespace kinglet::helper::testing
