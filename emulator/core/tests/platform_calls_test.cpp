// Platform calls made from the host as a thread of a booted process: what the
// kernel's own data shows for them.
#include "ceapi/ceapi.h"
#include "device_host.h"
#include "kinglet/emulator/core/thread_identity.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace kinglet::device::testing {
namespace {

namespace kl = emulator::kernel_layout;

// Runs the same read as process 1 and then process 3, so a value left over from the first pass
// would fail the second.
TEST(PlatformCalls, KernelCurrentProcessFollowsTheCallingThread) {
    DeviceHost host;
    for (uint32_t index : {1u, 3u}) {
        ScopedIdentity as(host.identityOf(index));
        // A platform call made under the new identity comes before the read, since the test is
        // about what the data page shows for a calling thread.
        GetTickCount();
        SetKMode(1);
        uint32_t current = 0;
        ASSERT_TRUE(CeCopyFromDevice(&current, kl::kCurrentProcess, 4));
        SetKMode(0);
        // Held across the comparison; the mutex is recursive, so processAt can take it again.
        std::lock_guard lock(host.kernel().mutex());
        EXPECT_EQ(current, host.kernel().processAt(index));
    }
}

TEST(PlatformCalls, TimeAdvancesAndThreadsAccrueTimeByTheirLoad) {
    DeviceHost host;
    ScopedIdentity as(host.identityOf(3));
    const uint32_t tick = GetTickCount();
    ceapi::FileTime before{}, after{};
    GetSystemTimeAsFileTime(&before);
    // Takes and releases a thread snapshot before reading the user time straight from the thread
    // object. The lock makes the process lookup, the thread lookup and the read one step, and
    // front() needs the process to have at least one thread.
    const auto snapshotTimes = [&] {
        const ceapi::Address block = CeTakeKernelSnapshot(ceapi::kSnapThread, 0);
        CeReleaseKernelSnapshot(block);
        std::lock_guard lock(host.kernel().mutex());
        const uint32_t thread = host.kernel().threadsOf(host.kernel().processAt(3)).front();
        return host.kernel().read32(thread + kl::thread::kUserTime);
    };
    const uint32_t userBefore = snapshotTimes();
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    const uint32_t userAfter = snapshotTimes();
    GetSystemTimeAsFileTime(&after);
    // Unsigned subtraction stays right if the tick count wraps; 100 leaves slack below the 120 ms
    // sleep.
    EXPECT_GE(GetTickCount() - tick, 100u);
    EXPECT_GT((uint64_t{after.high} << 32 | after.low), (uint64_t{before.high} << 32 | before.low));
    // 2% of 120 ms is 2.4 ms, so at least 2 whole milliseconds must show.
    EXPECT_GE(userAfter - userBefore, 2u) << "2% of 120 ms";
}

TEST(PlatformCalls, SystemTimeConvertsBothWays) {
    // The third field is the day of the week and the fourth the day. A FileTime holds only a
    // 64-bit time, so the 5 checked below has to be worked out from the date on the way back.
    const ceapi::SystemTime time{2026, 12, 5, 18, 16, 5, 7, 250};
    ceapi::FileTime file{};
    ASSERT_TRUE(SystemTimeToFileTime(&time, &file));
    ceapi::SystemTime back{};
    ASSERT_TRUE(FileTimeToSystemTime(&file, &back));
    EXPECT_EQ(back.year, 2026);
    EXPECT_EQ(back.day, 18);
    EXPECT_EQ(back.dayOfWeek, 5); // a Friday
    EXPECT_EQ(back.milliseconds, 250);
    // 30 February does not exist, so the conversion has to fail.
    const ceapi::SystemTime bad{2026, 2, 0, 30, 0, 0, 0, 0};
    EXPECT_FALSE(SystemTimeToFileTime(&bad, &file));
}

TEST(PlatformCalls, CallBackRunsInsideTheTargetProcess) {
    DeviceHost host;
    ScopedIdentity as(host.identityOf(1));
    // Static, because a lambda that becomes a plain function pointer cannot capture a local.
    static uint32_t seenProcess = 0;
    const ceapi::CallBackInfo info{host.identityOf(3).ownerProcessId,
                                   [](uintptr_t argument) -> uint32_t {
                                       seenProcess = GetCurrentProcessId();
                                       return static_cast<uint32_t>(argument) + 1;
                                   },
                                   41};
    // The argument 41 comes back as 42, which shows both that the function ran and that its result
    // reached the caller.
    EXPECT_EQ(PerformCallBack(&info), 42u);
    EXPECT_EQ(seenProcess, host.identityOf(3).ownerProcessId);
    // The switch to process 3 lasts only for the call; afterwards the caller is process 1 again.
    EXPECT_EQ(GetCurrentProcessId(), host.identityOf(1).ownerProcessId);
    // An id that belongs to no process gives 0 and error 6 (ERROR_INVALID_HANDLE).
    const ceapi::CallBackInfo bad{0x12345, info.function, 0};
    EXPECT_EQ(PerformCallBack(&bad), 0u);
    EXPECT_EQ(GetLastError(), 6u);
}

TEST(PlatformCalls, KernelHookGetsTheKernelsTables) {
    DeviceHost host;
    ScopedIdentity as(host.identityOf(1));
    // Starts non-zero, so the 0 checked below proves that the call wrote it.
    uint32_t debugData = 0xFFFF;
    ASSERT_TRUE(KernelLibIoControl(ceapi::kKernelLibrary, ceapi::kKernelDebugData, nullptr, 0,
                                   &debugData, 4, nullptr));
    EXPECT_EQ(debugData, 0u);
    ceapi::KernelHooks seen{};
    // The callback copies the tables into seen through the context pointer; the checks below rely
    // on it having run before KernelLibIoControl returns.
    ceapi::KernelHookRequest request{[](const ceapi::KernelHooks* hooks, void* context) {
                                         *static_cast<ceapi::KernelHooks*>(context) = *hooks;
                                         return 1;
                                     },
                                     &seen};
    ASSERT_TRUE(KernelLibIoControl(ceapi::kHookLibrary, ceapi::kRegisterKernelHook, &request,
                                   sizeof request, nullptr, 0, nullptr));
    EXPECT_EQ(seen.osMajor, 5u);
    EXPECT_EQ(seen.kernelReturnAddress, 0x80201234u);
    EXPECT_EQ(seen.processTable, kl::kProcessTableAddress);
    // An unknown request fails with error 87 (ERROR_INVALID_PARAMETER).
    EXPECT_FALSE(KernelLibIoControl(3, 1, nullptr, 0, nullptr, 0, nullptr));
    EXPECT_EQ(GetLastError(), 87u);
}

TEST(PlatformCalls, HeapCompactJoinsFreeNeighboursOfAnyProcess) {
    DeviceHost host;
    ScopedIdentity as(host.identityOf(3));
    const ceapi::Handle heap = GetProcessHeap();
    ASSERT_NE(heap, 0u);
    const ceapi::Address a = HeapAlloc(heap, 0, 40);
    const ceapi::Address b = HeapAlloc(heap, 0, 40);
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(HeapFree(heap, 0, a));
    ASSERT_TRUE(HeapFree(heap, 0, b));
    // The 128-byte free block was split into 40 + 40 + the rest: whole again.
    EXPECT_EQ(HeapCompact(heap, 0), 128u);
    // Nested inside the first identity and destroyed before it, so identities unwind in reverse
    // order.
    ScopedIdentity other(host.identityOf(2));
    EXPECT_EQ(HeapCompact(heap, 0), 128u) << "heap ids of other processes compact too";
    EXPECT_EQ(HeapCompact(0x12340000, 0), 0u);
    EXPECT_EQ(GetLastError(), 6u);
}

// A page committed in a megabyte of its own takes that megabyte's whole
// section from RAM, and freeing it gives the section back: the free memory
// the device reports is what a new allocation can still have.
TEST(PlatformCalls, FreeMemoryFollowsTheSectionsThatMegabytesHold) {
    DeviceHost host;
    ScopedIdentity as(host.identityOf(3));
    const auto freeMemory = [] {
        ceapi::MemoryStatus status{};
        GlobalMemoryStatus(&status);
        return status.availablePhysical;
    };
    const uint32_t before = freeMemory();
    const ceapi::Address reserved =
        VirtualAlloc(0, 0x200000, ceapi::kMemReserve, ceapi::kPageReadWrite);
    ASSERT_NE(reserved, 0u);
    const ceapi::Address megabyte = (reserved + 0xFFFFF) & ~0xFFFFFu;
    ASSERT_NE(VirtualAlloc(megabyte, 0x1000, ceapi::kMemCommit, ceapi::kPageReadWrite), 0u);
    EXPECT_EQ(freeMemory(), before - 0x100000);
    ASSERT_TRUE(VirtualFree(reserved, 0, ceapi::kMemRelease));
    EXPECT_EQ(freeMemory(), before);
}

} // namespace
} // namespace kinglet::device::testing
