// The helper's own stack walk on the OS 4 device, over threads stopped inside
// ARM code that really ran: the frames must be the call chain the code
// executed, across the library, the kernel's trap into another process and
// the stack's bounds, under every flag.
#include "../helper_device.h"
#include "kinglet/emulator/arm_code/arm_code_scenes.h"

#include <ceapi/callstack.h>
#include <ceapi/process.h>
#include <ceapi/types.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <vector>

namespace kinglet::helper {
namespace {

using emulator::ArmThreadScene;

class OwnCallStack : public ::testing::Test {
protected:
    void SetUp() override {
        m_device = std::make_unique<testing::HelperDevice>("generic-arm-4", u"explorer.exe");
        m_scenes = emulator::InstallArmCodeScenes(
            m_device->kernel(), std::filesystem::path(KINGLET_IMAGES_DIR) / "ARM" / "4.20");
    }

    const ArmThreadScene& Scene(const std::string& name) const {
        for (const auto& scene : m_scenes.threads) {
            if (scene.name == name) {
                return scene;
            }
        }
        throw std::out_of_range(name);
    }

    struct Walk {
        uint32_t count = 0;
        uint32_t error = 0;
        std::vector<ceapi::ExtendedCallFrame> frames;
    };

    Walk WalkThread(const ArmThreadScene& scene, uint32_t maxFrames, uint32_t flags,
                    uint32_t skip = 0) {
        Walk walk;
        walk.frames.resize(maxFrames + 1, ceapi::ExtendedCallFrame{0xEEEEEEEE, 0, 0, {}});
        SetLastError(0);
        walk.count = m_device->helper().GetCallStack(scene.threadId, maxFrames, walk.frames.data(),
                                                     flags | ceapi::kStackExtended, skip);
        walk.error = GetLastError();
        return walk;
    }

    static void ExpectFrames(const Walk& walk, const std::vector<emulator::ArmCallFrame>& expected,
                             size_t from = 0) {
        ASSERT_EQ(walk.count, expected.size() - from);
        for (size_t i = 0; i < walk.count; ++i) {
            EXPECT_EQ(walk.frames[i].returnAddress, expected[from + i].address) << "frame " << i;
            EXPECT_EQ(walk.frames[i].process, expected[from + i].processId) << "frame " << i;
        }
        EXPECT_EQ(walk.frames[walk.count].returnAddress, 0xEEEEEEEE) << "written past the count";
    }

    std::unique_ptr<testing::HelperDevice> m_device;
    emulator::ArmCodeScenes m_scenes;
};

TEST_F(OwnCallStack, FramesAreTheCallChainTheCodeRan) {
    for (const char* name :
         {"in-process chain", "across processes", "across processes onto the secure stack",
          "across processes from the secure stack"}) {
        const ArmThreadScene& scene = Scene(name);
        ASSERT_EQ(scene.frames.size(), 4u) << name;
        const Walk walk = WalkThread(scene, 16, 0);
        EXPECT_EQ(walk.error, 0u) << name;
        ExpectFrames(walk, scene.frames);
    }
}

TEST_F(OwnCallStack, SkippedFramesAreTheInnermost) {
    const ArmThreadScene& scene = Scene("in-process chain");
    ExpectFrames(WalkThread(scene, 16, 0, 1), scene.frames, 1);
    ExpectFrames(WalkThread(scene, 16, 0, 3), scene.frames, 3);
    const Walk tooMany = WalkThread(scene, 16, 0, 5);
    EXPECT_EQ(tooMany.count, 0u);
    EXPECT_EQ(tooMany.error, 87u);
}

TEST_F(OwnCallStack, InProcessOnlyPassesOverTheOtherProcessWithoutCountingIt) {
    const ArmThreadScene& scene = Scene("across processes");
    std::vector<emulator::ArmCallFrame> own;
    for (const auto& frame : scene.frames) {
        if (frame.processId == scene.ownerId) {
            own.push_back(frame);
        }
    }
    ASSERT_EQ(own.size(), 2u);
    ExpectFrames(WalkThread(scene, 2, ceapi::kStackInProcessOnly | ceapi::kStackFailIfTooSmall),
                 own);
}

TEST_F(OwnCallStack, SmallBufferUnderFlagsOneAndEight) {
    const ArmThreadScene& scene = Scene("in-process chain");
    struct Case {
        uint32_t flags;
        uint32_t count;
        uint32_t error;
    };
    for (const Case c : {Case{0, 2, 0}, Case{ceapi::kStackFailIfTooSmall, 0, 122},
                         Case{ceapi::kStackFailIfTooSmall | ceapi::kStackReturnOnError, 2, 122}}) {
        const Walk walk = WalkThread(scene, 2, c.flags);
        EXPECT_EQ(walk.count, c.count) << "flags " << c.flags;
        EXPECT_EQ(walk.error, c.error) << "flags " << c.flags;
        for (uint32_t i = 0; i < walk.count; ++i) {
            EXPECT_EQ(walk.frames[i].returnAddress, scene.frames[i].address);
        }
    }
}

TEST_F(OwnCallStack, AStackLeftBehindEndsTheWalkWithItsFramesOnlyUnderFlagEight) {
    const ArmThreadScene& scene = Scene("leaves its stack");
    const Walk refused = WalkThread(scene, 16, 0);
    EXPECT_EQ(refused.count, 0u);
    EXPECT_EQ(refused.error, 87u);
    const Walk kept = WalkThread(scene, 16, ceapi::kStackReturnOnError);
    EXPECT_EQ(kept.error, 87u);
    ExpectFrames(kept, scene.frames);
}

TEST_F(OwnCallStack, PlainFramesHoldTheReturnAddressesAlone) {
    const ArmThreadScene& scene = Scene("in-process chain");
    std::vector<uint32_t> frames(8, 0);
    const uint32_t count = m_device->helper().GetCallStack(scene.threadId, 8, frames.data(), 0, 0);
    ASSERT_EQ(count, scene.frames.size());
    for (uint32_t i = 0; i < count; ++i) {
        EXPECT_EQ(frames[i], scene.frames[i].address);
    }
    EXPECT_EQ(frames[count], 0u);
}

TEST_F(OwnCallStack, BadArgumentsFailWithInvalidParameterAndStoreNothing) {
    const ArmThreadScene& scene = Scene("in-process chain");
    struct Case {
        uint32_t thread, maxFrames, flags, skip;
    };
    for (const Case c : {Case{scene.threadId, 0, 0, 0}, Case{scene.threadId, 4, 16, 0},
                         Case{scene.threadId, 4, 0, 65537}, Case{0x12345678, 4, 0, 0}}) {
        std::vector<uint32_t> frames(4, 0xAAAAAAAA);
        SetLastError(0);
        EXPECT_EQ(
            m_device->helper().GetCallStack(c.thread, c.maxFrames, frames.data(), c.flags, c.skip),
            0u);
        EXPECT_EQ(GetLastError(), 87u);
        EXPECT_EQ(frames[0], 0xAAAAAAAA);
    }
}

} // namespace
} // namespace kinglet::helper
