// The helper's own call-stack walk on an OS 4 device, over a stack that a real
// ARM core (Unicorn) built: two ARM-mode functions with their function table
// are placed in a module's image, run from a thread's saved context until the
// inner one stops, and the thread's stack and context are put back into the
// device. The walk must name both frames with their stack pointers.
#include "helper_device.h"
#include "kinglet/emulator/kernel/kernel_layout.h"

#include <ceapi/ceapi.h>
#include <gtest/gtest.h>
#include <unicorn/unicorn.h>
#include <vector>

namespace kinglet::helper::testing {
namespace {

namespace kl = emulator::kernel_layout;

constexpr uint32_t kOuterOffset = 0x100;
constexpr uint32_t kInnerOffset = 0x140;
constexpr uint32_t kTableOffset = 0x200;
constexpr uint32_t kReturnOffset = 0x800; // where the outer function returns to: no table entry

const std::vector<uint32_t> kOuter = {
    0xE92D4010, // stmdb sp!, {r4, lr}
    0xE24DD008, // sub sp, sp, #8
    0xEB00000C, // bl inner
    0xE28DD008, // add sp, sp, #8
    0xE8BD8010, // ldmia sp!, {r4, pc}
};
const std::vector<uint32_t> kInner = {
    0xE92D4030, // stmdb sp!, {r4, r5, lr}
    0xE3A04001, // mov r4, #1
    0xE3A05002, // mov r5, #2   <- the thread stops here
    0xE8BD8030, // ldmia sp!, {r4, r5, pc}
};

uint32_t Information(uint32_t prolog, uint32_t length) {
    return (1u << 30) | (length << 8) | prolog;
}

const std::vector<uint32_t> kCrossing = {
    0xE92D4010, // stmdb sp!, {r4, lr}
    0xE3A04005, // mov r4, #5   <- where the other process called into the kernel
    0xE8BD8010, // ldmia sp!, {r4, pc}
};
constexpr uint32_t kCrossingOffset = 0x180;

// A device.exe thread stopped inside the inner function, on a stack built by
// running the outer one from the thread's saved context.
class OwnStackWalk : public ::testing::Test {
protected:
    void SetUp() override {
        std::lock_guard lock(kernel.mutex());
        const uint32_t process = kernel.processes().at(2); // device.exe
        thread = kernel.threadsOf(process).front();
        threadId = kernel.threadId(thread);
        ownerId = kernel.processId(process);
        sp0 = kernel.read32(thread + kl::thread::kContext + 4 * 13) & ~7u;
        const uint32_t module = kernel.moduleByName(u"coredll.dll");
        const auto& m = kernel.moduleLayout();
        code = kernel.read32(module + m.base);
        stop = code + kInnerOffset + 8;
        ASSERT_GE(code, 0x02000000u); // absolute in every slot
        ASSERT_GT(kernel.read32(module + m.virtualSize), kReturnOffset);
        // The functions and their table in the module's image.
        Place(code + kOuterOffset, kOuter);
        Place(code + kInnerOffset, kInner);
        Place(code + kCrossingOffset, kCrossing);
        const std::vector<uint32_t> table = {
            code + kOuterOffset, Information(2, 5), // sorted by start
            code + kInnerOffset, Information(1, 4), code + kCrossingOffset, Information(1, 3)};
        Place(code + kTableOffset, table);
        kernel.write32(module + 164, code + kTableOffset);
        kernel.write32(module + 168, 4 * static_cast<uint32_t>(table.size()));
    }

    void Place(uint32_t address, const std::vector<uint32_t>& words) {
        ASSERT_TRUE(kernel.memory().writeRaw(address, words.data(), 4 * words.size()));
    }

    // Runs the outer function (returning to returnAddress) until the inner one
    // stops; the stack and the registers go back into the device's thread.
    void Build(uint32_t returnAddress) {
        uc_engine* uc = nullptr;
        ASSERT_EQ(uc_open(UC_ARCH_ARM, UC_MODE_ARM, &uc), UC_ERR_OK);
        uc_mem_map(uc, code & ~0xFFFu, 0x1000, UC_PROT_ALL);
        uc_mem_map(uc, (sp0 - 0x1000) & ~0xFFFu, 0x2000, UC_PROT_ALL);
        uc_mem_write(uc, code + kOuterOffset, kOuter.data(), 4 * kOuter.size());
        uc_mem_write(uc, code + kInnerOffset, kInner.data(), 4 * kInner.size());
        uint32_t regs[17] = {};
        for (uint32_t r = 0; r < 13; ++r)
            regs[r] = 0x100 * r;
        regs[13] = sp0;
        regs[14] = returnAddress;
        for (int r = 0; r < 13; ++r)
            uc_reg_write(uc, UC_ARM_REG_R0 + r, &regs[r]);
        uc_reg_write(uc, UC_ARM_REG_SP, &regs[13]);
        uc_reg_write(uc, UC_ARM_REG_LR, &regs[14]);
        ASSERT_EQ(uc_emu_start(uc, code + kOuterOffset, stop, 0, 100), UC_ERR_OK);
        for (int r = 0; r < 13; ++r)
            uc_reg_read(uc, UC_ARM_REG_R0 + r, &regs[r]);
        uc_reg_read(uc, UC_ARM_REG_SP, &regs[13]);
        uc_reg_read(uc, UC_ARM_REG_LR, &regs[14]);
        uc_reg_read(uc, UC_ARM_REG_PC, &regs[15]);
        uc_reg_read(uc, UC_ARM_REG_CPSR, &regs[16]);
        std::vector<uint8_t> stack(sp0 - regs[13]);
        uc_mem_read(uc, regs[13], stack.data(), stack.size());
        uc_close(uc);
        ASSERT_EQ(regs[15], stop);
        std::lock_guard lock(kernel.mutex());
        ASSERT_TRUE(kernel.memory().writeRaw(regs[13], stack.data(), stack.size()));
        for (uint32_t r = 0; r < 17; ++r)
            kernel.write32(thread + kl::thread::kContext + 4 * r, regs[r]);
    }

    uint32_t Walk(void* frames, uint32_t maxFrames, uint32_t flags, uint32_t skip) {
        const uint32_t handle = device.helper().OpenThreadById(0, 0, threadId);
        EXPECT_NE(handle, 0u);
        const uint32_t count = device.helper().GetCallStack(handle, maxFrames, frames, flags, skip);
        const uint32_t error = GetLastError();
        CloseHandle(handle);
        SetLastError(error);
        return count;
    }

    HelperDevice device{"generic-arm-4", u"explorer.exe"};
    emulator::Kernel& kernel = device.kernel();
    uint32_t thread = 0, threadId = 0, ownerId = 0, sp0 = 0, code = 0, stop = 0;
};

TEST_F(OwnStackWalk, FollowsAStackThatRealArmCodeBuilt) {
    Build(code + kReturnOffset + 4);
    ceapi::ExtendedCallFrame frames[8] = {};
    ASSERT_EQ(Walk(frames, 8, ceapi::kStackExtended, 0), 2u) << "error " << GetLastError();
    EXPECT_EQ(frames[0].returnAddress, stop);
    EXPECT_EQ(frames[0].framePointer, sp0 - 16 - 12);
    EXPECT_EQ(frames[0].process, ownerId);
    EXPECT_EQ(frames[1].returnAddress, code + kOuterOffset + 8); // the bl
    EXPECT_EQ(frames[1].framePointer, sp0 - 16);
    EXPECT_EQ(frames[1].process, ownerId);

    // One frame's room: flags 1 and 8 keep it and report the short buffer.
    ceapi::CallFrame one[1] = {};
    EXPECT_EQ(Walk(one, 1, ceapi::kStackFailIfTooSmall | ceapi::kStackReturnOnError, 0), 1u);
    EXPECT_EQ(GetLastError(), ceapi::error::kInsufficientBuffer);
    EXPECT_EQ(one[0].returnAddress, stop);
    // Flag 1 alone fails.
    EXPECT_EQ(Walk(one, 1, ceapi::kStackFailIfTooSmall, 0), 0u);
    EXPECT_EQ(GetLastError(), ceapi::error::kInsufficientBuffer);
    // Skipping the inner frame starts at the outer one.
    EXPECT_EQ(Walk(one, 1, 0, 1), 1u);
    EXPECT_EQ(one[0].returnAddress, code + kOuterOffset + 8);
}

// The outer function was called from another process through the kernel: it
// returns to the kernel's call return, and the thread's call-stack record
// names the caller in gwes.exe, whose frame saved R4 and Lr on this stack.
TEST_F(OwnStackWalk, CrossesIntoTheCallingProcessThroughItsRecord) {
    uint32_t gwes = 0, gwesId = 0;
    {
        std::lock_guard lock(kernel.mutex());
        gwes = kernel.processes().at(3);
        gwesId = kernel.processId(gwes);
        // The caller's frame above the stack the outer function starts on.
        kernel.write32(sp0, 0x4444);
        kernel.write32(sp0 + 4, code + kReturnOffset + 4);
        const uint32_t record = kernel.createText(u"call-stack record");
        kernel.write32(record + 0, 0);                          // next
        kernel.write32(record + 4, code + kCrossingOffset + 8); // return address
        kernel.write32(record + 8, gwes);                       // previous process
        kernel.write32(record + 12, 0);                         // no stack switch
        kernel.write32(thread + kl::thread::kCallStackTop, record);
    }
    Build(0xF000FFFC + 4);
    ceapi::ExtendedCallFrame frames[8] = {};
    ASSERT_EQ(Walk(frames, 8, ceapi::kStackExtended, 0), 3u) << "error " << GetLastError();
    EXPECT_EQ(frames[1].returnAddress, code + kOuterOffset + 8);
    EXPECT_EQ(frames[2].returnAddress, code + kCrossingOffset + 4);
    EXPECT_EQ(frames[2].framePointer, sp0);
    EXPECT_EQ(frames[2].process, gwesId);

    // In-process only: the other process's frame is passed over.
    ceapi::CallFrame own[8] = {};
    ASSERT_EQ(Walk(own, 8, ceapi::kStackInProcessOnly, 0), 2u);
    EXPECT_EQ(own[1].returnAddress, code + kOuterOffset + 8);
}

} // namespace
} // namespace kinglet::helper::testing
