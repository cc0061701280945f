// GetCallStack through the helper: the platform's call on OS 5 devices, the
// helper's own walk on OS 4 devices; both start at the thread's saved context
// and refuse the same bad arguments.
#include "helper_device.h"
#include "kinglet/emulator/kernel/kernel_layout.h"

#include <algorithm>
#include <ceapi/ceapi.h>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace kinglet::helper::testing {
namespace {

namespace kl = emulator::kernel_layout;

class CallStacks : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        m_device = std::make_unique<HelperDevice>(GetParam(), u"explorer.exe");
        auto& kernel = m_device->kernel();
        std::lock_guard lock(kernel.mutex());
        const uint32_t process = kernel.processes().at(2); // device.exe
        m_thread = kernel.threadsOf(process).front();
        m_threadId = kernel.threadId(m_thread);
        m_ownerId = kernel.processId(process);
        m_slotBase = kernel.slotBase(process);
    }
    void TearDown() override {
        if (m_handle != 0)
            CloseHandle(m_handle);
    }
    uint32_t Handle() {
        if (m_handle == 0)
            m_handle = m_device->helper().OpenThreadById(0, 0, m_threadId);
        return m_handle;
    }
    uint32_t ContextWord(int index) {
        return m_device->Read32(m_thread + kl::thread::kContext + 4 * index);
    }

    std::unique_ptr<HelperDevice> m_device;
    uint32_t m_thread = 0, m_threadId = 0, m_ownerId = 0, m_slotBase = 0, m_handle = 0;
};

TEST_P(CallStacks, TheInnermostFrameIsTheSavedContext) {
    ASSERT_NE(Handle(), 0u);
    ceapi::ExtendedCallFrame frames[8] = {};
    const uint32_t count =
        m_device->helper().GetCallStack(Handle(), 8, frames, ceapi::kStackExtended, 0);
    ASSERT_GE(count, 1u) << "error " << GetLastError();
    const uint32_t pc = ContextWord(15);
    EXPECT_EQ(frames[0].returnAddress, pc < 0x02000000 ? pc | m_slotBase : pc);
    EXPECT_EQ(frames[0].framePointer, ContextWord(13));
    EXPECT_EQ(frames[0].process, m_ownerId);

    // Plain frames carry the same return addresses; frames of the thread's own
    // process are kept with the in-process flag.
    ceapi::CallFrame plain[8] = {};
    ASSERT_EQ(m_device->helper().GetCallStack(Handle(), 8, plain, ceapi::kStackInProcessOnly, 0),
              count);
    for (uint32_t i = 0; i < count; ++i)
        EXPECT_EQ(plain[i].returnAddress, frames[i].returnAddress);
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
        {"a process instead of a thread", m_ownerId, 8, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        uint32_t frames[8];
        std::fill(std::begin(frames), std::end(frames), 0xCDCDCDCD);
        SetLastError(0);
        EXPECT_EQ(m_device->helper().GetCallStack(c.thread, c.maxFrames, frames, c.flags, c.skip),
                  0u);
        EXPECT_EQ(GetLastError(), ceapi::error::kInvalidParameter);
        if (c.skip == 0) {
            EXPECT_TRUE(std::all_of(std::begin(frames), std::end(frames),
                                    [](uint32_t f) { return f == 0xCDCDCDCD; }));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Profiles, CallStacks, ::testing::Values("generic-arm-4", "quillon-arm-5"),
                         ProfileTestName);

} // namespace
} // namespace kinglet::helper::testing
