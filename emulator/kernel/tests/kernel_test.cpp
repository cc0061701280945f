#include "kinglet/emulator/kernel/kernel.h"
#include "kinglet/emulator/memory/slots.h"

#include <gtest/gtest.h>
#include <thread>

namespace kinglet::emulator {
namespace {

namespace kl = kernel_layout;

class KernelTest : public ::testing::TestWithParam<uint32_t> {
protected:
    KernelTest() : kernel(space, KernelConfig{GetParam(), 0, 1000, 0, 0x80201234, 0}, clock) {}

    // An index of -1 leaves the table entry to the kernel, which gives filesys.exe entry 1 once
    // nk.exe holds 0. The two fixed arguments determine the byte offsets that the first test uses
    // on the command line.
    uint32_t makeProcess(const char16_t* name, int index = -1) {
        ProcessSpec spec;
        spec.name = name;
        spec.path = std::u16string(u"\\windows\\") + name;
        spec.commandLine = {u"-a", u"b c"};
        spec.tableIndex = index;
        return kernel.createProcess(spec);
    }

    // Declaration order is construction order: space needs ram, and kernel takes space and clock,
    // so these members must keep this sequence.
    PhysicalMemory ram{0x30000000, 64};
    AddressSpace space{ram};
    ManualTimeSource clock;
    Kernel kernel;
};

TEST_P(KernelTest, ProcessesTakeSlotsKeysAndIdsThatLookUp) {
    const uint32_t nk = makeProcess(u"nk.exe", 0);
    const uint32_t filesys = makeProcess(u"filesys.exe");
    ASSERT_NE(nk, 0u);
    ASSERT_NE(filesys, 0u);
    EXPECT_EQ(kernel.slotBase(nk), GetParam() >= 5 ? kKernelProcessSlotBase : processSlotBase(0));
    // Entry 1 owns the slot at (1 + 1) * 0x02000000 = 0x04000000, and its access key is 1 << 1,
    // the 2 expected below.
    EXPECT_EQ(kernel.slotBase(filesys), 0x04000000u);
    EXPECT_EQ(kernel.read32(filesys + kl::process::kAccessKey), 2u);
    EXPECT_EQ(kernel.processById(kernel.processId(filesys)), filesys);
    EXPECT_EQ(kernel.threadById(kernel.processId(filesys)), 0u) << "a process id is no thread";
    // The name lives in the process's own slot; the command line ends in an empty piece.
    const uint32_t name = kernel.read32(filesys + kl::process::kName);
    EXPECT_EQ(slotBaseOf(name), 0x04000000u);
    EXPECT_EQ(kernel.readText(name), u"filesys.exe");
    const uint32_t line = kernel.read32(filesys + kl::process::kCommandLine);
    EXPECT_EQ(kernel.readText(line), u"-a");
    // Text is UTF-16: "-a" with its terminator takes 3 units or 6 bytes, and "b c" takes 4 units
    // or 8 bytes, so the closing empty piece sits at 6 + 8 = 14.
    EXPECT_EQ(kernel.readText(line + 6), u"b c");
    EXPECT_EQ(kernel.read16(line + 14), 0u);
    EXPECT_EQ(makeProcess(u"again.exe", 1), 0u) << "entry 1 is taken";
}

TEST_P(KernelTest, ThreadsListStacksAndPseudoHandles) {
    const uint32_t process = makeProcess(u"shell.exe", 3);
    ThreadSpec spec;
    spec.startAddress = 0x00011000;
    const uint32_t first = kernel.createThread(process, spec);
    const uint32_t second = kernel.createThread(process, spec);
    ASSERT_NE(second, 0u);
    EXPECT_EQ(kernel.threadsOf(process), (std::vector<uint32_t>{first, second}));
    EXPECT_EQ(kernel.read32(process + kl::process::kMainThread), first);

    // A stack: reserved, one guard page, the committed top.
    const uint32_t stack = kernel.read32(second + kl::thread::kStackBase);
    EXPECT_EQ(slotBaseOf(stack), processSlotBase(3));
    // The guard flag sets this page apart from the next one, so the run queried at 0xE000 covers
    // just the two pages up to 0x10000.
    EXPECT_EQ(space.query(stack + 0xD000).protect, kPageReadWrite | kPageGuard);
    EXPECT_EQ(space.query(stack + 0xE000).size, 0x2000u);

    kernel.setCurrent(process, second);
    // A thread id works as a handle too: recordOf must find the same record for it as for the
    // pseudo handle of the current thread.
    EXPECT_EQ(kernel.recordOf(kl::kPseudoCurrentThread), kernel.recordOf(kernel.threadId(second)));
    EXPECT_EQ(kernel.objectOf(kl::kPseudoCurrentProcess, kl::kTypeProcess), process);

    ASSERT_TRUE(kernel.removeThread(first));
    EXPECT_EQ(kernel.threadsOf(process), (std::vector<uint32_t>{second}));
    EXPECT_EQ(kernel.threadById(kernel.threadId(first)), 0u);
    EXPECT_EQ(space.query(kernel.read32(first + kl::thread::kStackBase)).state, kMemFree);
}

TEST_P(KernelTest, HandleReferencesMoveToPerSlotCountsAndCloseCleanly) {
    const uint32_t a = makeProcess(u"a.exe", 4);
    const uint32_t b = makeProcess(u"b.exe", 5);
    const uint32_t event = kernel.createEvent(u"Ready", true, false);
    const uint32_t handle = kernel.createHandle(HandleClass::Event, event, a);
    const uint32_t record = kernel.recordOf(handle);
    ASSERT_NE(record, 0u);
    // The low two and top three bits play no part in locating the record, so different values can
    // name the same record, which the reuse at the end of this test depends on.
    EXPECT_EQ(record, (handle & 0x1FFFFFFC) + kl::kHandleBaseValue);
    EXPECT_EQ(kernel.objectOf(handle, kl::kTypeMutex), 0u);

    ASSERT_TRUE(kernel.addReference(handle, a));
    EXPECT_EQ(kernel.read32(record + kl::handle::kReference), 2u);
    ASSERT_TRUE(kernel.addReference(handle, b));
    // With a second process holding the handle, the field changes from a plain number to the
    // address of a table of 16-bit counts indexed by process entry: a's 2 moves to byte 8 and b's
    // 1 goes to byte 10. The comparison with 0x10000 tells an address from a small count.
    const uint32_t counts = kernel.read32(record + kl::handle::kReference);
    ASSERT_GE(counts, 0x10000u);
    EXPECT_EQ(kernel.read16(counts + 4 * 2), 2u);
    EXPECT_EQ(kernel.read16(counts + 5 * 2), 1u);
    EXPECT_EQ(kernel.read32(record + kl::handle::kAccessLock), (1u << 4) | (1u << 5));

    const size_t before = kernel.handleCount();
    // Three references exist, two of a and one of b. A close counts only against the process
    // named, so b's second close fails although a still holds the handle, and the record
    // disappears with a's second close.
    EXPECT_TRUE(kernel.closeHandle(handle, b));
    EXPECT_FALSE(kernel.closeHandle(handle, b)) << "b holds no reference any more";
    EXPECT_TRUE(kernel.closeHandle(handle, a));
    EXPECT_TRUE(kernel.closeHandle(handle, a));
    EXPECT_EQ(kernel.recordOf(handle), 0u);
    EXPECT_EQ(kernel.handleCount(), before - 1);
    // The reused record gets a different value; the old one stays invalid.
    const uint32_t again =
        kernel.createHandle(HandleClass::Event, kernel.createEvent(u"", false, true), a);
    EXPECT_NE(again, handle);
    EXPECT_EQ(kernel.recordOf(handle), 0u);
}

TEST_P(KernelTest, RemovingAProcessFreesItsSlotThreadsAndHandles) {
    const uint32_t process = makeProcess(u"app.exe", 6);
    kernel.createThread(process, ThreadSpec{});
    const uint32_t firstStack =
        kernel.read32(kernel.threadsOf(process).back() + kl::thread::kStackBase);
    const uint32_t id = kernel.processId(process);
    const size_t handlesBefore = kernel.handleCount();
    kernel.createHandle(HandleClass::Event, kernel.createEvent(u"x", false, false), process);
    const uint32_t othersSection = kernel.createCriticalSection(0x00012340, 5);
    kernel.createCriticalSection(0x00012360, 6);
    kernel.createCriticalSection(0x00012380, 6);
    ASSERT_TRUE(kernel.removeProcess(process));
    EXPECT_EQ(kernel.read32(kl::kCriticalSectionListHead), othersSection)
        << "the ended process's critical sections go, another's stay";
    EXPECT_EQ(kernel.read32(othersSection + kl::critical_section::kNext), 0u);
    EXPECT_EQ(kernel.processAt(6), 0u);
    EXPECT_EQ(kernel.processById(id), 0u);
    EXPECT_EQ(kernel.handleCount(), handlesBefore - 2); // process and thread handles
    EXPECT_EQ(space.query(processSlotBase(6) + kl::kProcessDataOffset).state, kMemFree);
    const uint32_t next = makeProcess(u"next.exe", 6);
    ASSERT_NE(next, 0u);
    kernel.createThread(next, ThreadSpec{});
    EXPECT_EQ(kernel.read32(kernel.threadsOf(next).back() + kl::thread::kStackBase), firstStack)
        << "the next process of the slot is laid out where the last one was, in the same RAM";
}

TEST_P(KernelTest, ThreadTimesAccrueByLoadAndTicksFollowTheClock) {
    const uint32_t process = makeProcess(u"busy.exe", 2);
    ThreadSpec spec;
    spec.kernelLoadPermille = 125;
    spec.userLoadPermille = 333;
    spec.userTimeMs = 40;
    const uint32_t thread = kernel.createThread(process, spec);
    EXPECT_EQ(kernel.tickCount(), 1000u);
    for (int i = 0; i < 10; ++i) {
        // One step is worth 3 * 125 / 1000 = 0.375 ms of kernel time and 0.999 ms of user time.
        // Dropping the fraction on each call would leave 0 and 40 after ten steps instead of 3 and
        // 49; the 40 is the starting userTimeMs.
        clock.advance(3);
        kernel.accrueThreadTimes();
    }
    // 30 ms: 3.75 ms kernel and 9.99 ms user, remainders carried between calls.
    EXPECT_EQ(kernel.read32(thread + kl::thread::kKernelTime), 3u);
    EXPECT_EQ(kernel.read32(thread + kl::thread::kUserTime), 49u);
    EXPECT_EQ(kernel.tickCount(), 1030u);
}

TEST_P(KernelTest, CriticalSectionsAndModulesFormLists) {
    const uint32_t first = kernel.createCriticalSection(0x00012340, 3);
    const uint32_t second = kernel.createCriticalSection(0x00012360, 4);
    // A new section goes in at the head and points to the previous one, so deleting the head must
    // bring first back to the front.
    EXPECT_EQ(kernel.read32(kl::kCriticalSectionListHead), second);
    EXPECT_EQ(kernel.read32(second + kl::critical_section::kNext), first);
    EXPECT_TRUE(kernel.deleteCriticalSection(second));
    EXPECT_FALSE(kernel.deleteCriticalSection(second));
    EXPECT_EQ(kernel.read32(kl::kCriticalSectionListHead), first);

    ModuleSpec coredll;
    coredll.name = u"coredll.dll";
    coredll.base = 0x01F50000;
    coredll.summary.virtualSize = 0x5000;
    const uint32_t a = kernel.addModule(coredll);
    coredll.name = u"ws2.dll";
    const uint32_t b = kernel.addModule(coredll);
    EXPECT_EQ(kernel.modules(), (std::vector<uint32_t>{a, b}));
    EXPECT_EQ(kernel.moduleByName(u"COREDLL.DLL"), a);
    const auto& m = kernel.moduleLayout();
    EXPECT_EQ(kernel.read32(a + m.virtualSize), 0x5000u);
    EXPECT_EQ(kernel.read32(a + m.base), 0x01F50000u);
    kernel.setModuleUse(b, 7, 2);
    EXPECT_EQ(kernel.read32(b + m.inUse), 1u << 7);
    EXPECT_TRUE(kernel.removeModule(a));
    EXPECT_EQ(kernel.read32(kl::kModuleListHead), b);
}

TEST_P(KernelTest, ADeviceHasOneRecordThatALaterActivationFillsIn) {
    const uint32_t manager = makeProcess(u"device.exe", 2);
    DeviceSpec boot;
    boot.prefix = u"COM";
    boot.index = 1;
    boot.library = u"serial.dll";
    boot.functions = 0x01F00000;
    boot.deviceKey = u"Drivers\\Active\\10";
    const uint32_t first = kernel.createDevice(manager, boot);
    DeviceSpec activated;
    activated.prefix = u"COM";
    activated.index = 1;
    activated.deviceKey = u"Drivers\\Active\\03";
    // Prefix and index together identify a device: COM 1 yields the earlier record, while COM 2
    // gets a record of its own.
    EXPECT_EQ(kernel.createDevice(manager, activated), first);
    activated.index = 2;
    EXPECT_NE(kernel.createDevice(manager, activated), first);

    const uint32_t base = kernel.slotBase(manager);
    // createDevice returns a slot-relative address and the pointers inside the record are relative
    // as well, so the slot base is added at each step.
    const uint32_t device = base + first;
    const uint32_t library = base + kernel.read32(device + 60);
    EXPECT_EQ(kernel.readText(base + kernel.read32(library + kl::driver_library::kName)),
              u"serial.dll")
        << "what the activation leaves empty stays";
    // The layouts differ: version 5 holds a pointer to the device key, while version 4 holds the
    // three prefix characters inside the record itself.
    if (GetParam() >= 5) {
        EXPECT_EQ(kernel.readText(base + kernel.read32(device + kl::device_os5::kDeviceKey)),
                  u"Drivers\\Active\\03");
        EXPECT_EQ(kernel.read32(device + kl::device_os5::kInit), 0x01F00000u);
    } else {
        EXPECT_EQ(kernel.readText(device + kl::device_os4::kPrefix, 3), u"COM");
    }
}

// Device threads run on host threads: handles made and closed from several
// at once leave the ring whole.
TEST_P(KernelTest, HandlesFromConcurrentThreadsKeepTheRingWhole) {
    const uint32_t a = makeProcess(u"a.exe", 4);
    const uint32_t b = makeProcess(u"b.exe", 5);
    const size_t before = kernel.handleCount();
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w) {
        // Adding b's reference takes the handle through the change to per-slot counts in each
        // round, and the two closes give it up, so 4 * 300 handles come and go and none may
        // remain.
        workers.emplace_back([&] {
            for (int i = 0; i < 300; ++i) {
                const uint32_t handle = kernel.createHandle(
                    HandleClass::Event, kernel.createEvent(u"e", false, false), a);
                kernel.addReference(handle, b);
                kernel.closeHandle(handle, a);
                kernel.closeHandle(handle, b);
            }
        });
    }
    for (auto& worker : workers)
        worker.join();
    EXPECT_EQ(kernel.handleCount(), before);
    size_t walked = 0;
    const uint32_t head = kl::kHandleRingHead;
    // The head is not counted as a handle, and the bound of 100000 ends the walk if damaged links
    // never lead back to it.
    for (uint32_t r = kernel.read32(head); r != head && walked < 100000; r = kernel.read32(r)) {
        EXPECT_EQ(kernel.read32(kernel.read32(r + kl::handle::kNext) + kl::handle::kPrevious), r);
        ++walked;
    }
    EXPECT_EQ(walked, before);
}

INSTANTIATE_TEST_SUITE_P(OsVersions, KernelTest, ::testing::Values(4u, 5u),
                         [](const ::testing::TestParamInfo<uint32_t>& os) {
                             return "Os" + std::to_string(os.param);
                         });

} // namespace
} // namespace kinglet::emulator
