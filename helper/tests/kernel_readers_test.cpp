// The helper's kernel readers on booted profiles (OS 4 ARM, OS 5 ARM, OS 5
// x86), checked against the profile's declarations and against the kernel
// objects as the emulator keeps them.
#include "helper_device.h"
#include "kinglet/emulator/kernel/kernel_layout.h"
#include "kinglet/protocol/text.h"

#include <algorithm>
#include <ceapi/ceapi.h>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace kinglet::helper::testing {
namespace {

namespace kl = emulator::kernel_layout;
using protocol::HelperInterface;

// Reads up to maxUnits 16-bit units and stops early at a NUL. The start is a byte offset while the
// limit counts units, hence the 2 * i below. A NUL is not required: with maxUnits 3, the text
// "COM1:" gives "COM".
std::u16string TextAt(const uint8_t* bytes, size_t at, size_t maxUnits) {
    std::u16string text;
    for (size_t i = 0; i < maxUnits; ++i) {
        char16_t unit;
        // Copied bytewise because the offset may leave the unit unaligned in the record.
        std::memcpy(&unit, bytes + at + 2 * i, 2);
        if (unit == 0)
            break;
        text += unit;
    }
    return text;
}

// The path area holds the path, NUL, then each command-line piece and a
// space: the part after the path.
std::u16string PathAreaCommandLine(const uint8_t* details) {
    constexpr auto kPathArea = protocol::ProcessDetailsLayout::PathArea;
    const std::u16string path = protocol::ProcessDetailsView(details).PathArea().ToU16String();
    return TextAt(details, kPathArea.offset + 2 * (path.size() + 1),
                  kPathArea.units - path.size() - 1);
}

std::u16string JoinedPieces(const std::vector<std::u16string>& pieces) {
    std::u16string text;
    for (const auto& piece : pieces)
        text += piece + u" ";
    return text;
}

std::u16string Wide(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

// What the kernel itself holds about a process, taken once in SetUp and used as the expected side
// of the tests. threads holds the addresses of thread objects, not ids, so tests read the id from
// the object. mainThreadId is 0 for a process without a main thread.
struct ProcessFacts {
    uint32_t object, id, slot, slotBase, mainThreadId, imageBase, virtualSize;
    std::u16string name;
    std::vector<uint32_t> threads;
};

// Boots a fresh device for each test and profile, since the test framework makes a new fixture
// object every time. Kernel objects created by one test therefore do not reach the next.
class KernelReaders : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        m_device = std::make_unique<HelperDevice>(GetParam(), u"explorer.exe");
        auto& kernel = m_device->kernel();
        // One lock over the whole loop makes the facts of all processes a single snapshot. It is
        // released when SetUp returns, before a test calls the helper.
        std::lock_guard lock(kernel.mutex());
        for (uint32_t object : kernel.processes()) {
            ProcessFacts p{};
            p.object = object;
            p.id = kernel.processId(object);
            p.slot = kernel.tableIndex(object);
            p.slotBase = kernel.slotBase(object);
            const uint32_t main = kernel.read32(object + kl::process::kMainThread);
            p.mainThreadId = main ? kernel.threadId(main) : 0;
            p.imageBase = kernel.read32(object + kl::process::kImageBase);
            p.virtualSize = kernel.read32(object + kl::process::kVirtualSize);
            p.name = kernel.readText(kernel.read32(object + kl::process::kName));
            p.threads = kernel.threadsOf(object);
            m_processes.push_back(p);
        }
    }
    const HelperInterface& helper() { return m_device->helper(); }
    // The profile's declaration of the process at that table index.
    const emulator::ProcessDecl& DeclOf(const ProcessFacts& p) {
        // Relies on the process table following the declaration order, so that slot 2 is the third
        // declaration; at() throws if the slot is beyond the list. The process details test checks
        // the pairing by name.
        return m_device->profile().processes.at(p.slot);
    }
    // Returns a reference into m_processes, valid as long as that vector is left alone. A missing
    // name throws, which fails the test instead of giving it empty facts.
    const ProcessFacts& Named(const std::u16string& name) {
        for (const auto& p : m_processes)
            if (p.name == name)
                return p;
        throw std::runtime_error("no such process");
    }
    // Runs a complete handle walk and returns a copy of each record. An object type may sit in the
    // upper half of flags as a filter. An empty result means either no matching handle or a failed
    // open, but the failed open has also been recorded as a test failure.
    std::vector<std::vector<uint8_t>> Walk(uint32_t flags, uint32_t processId) {
        std::vector<std::vector<uint8_t>> records;
        const uint32_t walk = helper().OpenHandleList(flags, processId);
        EXPECT_NE(walk, protocol::kHandleListError);
        if (walk == 0 || walk == protocol::kHandleListError)
            return records;
        std::vector<uint8_t> record(protocol::kHandleRecordSize);
        // The first four bytes must hold the record size before FirstHandle is called, or it
        // refuses the buffer. The same buffer serves each step, and push_back copies it before
        // NextHandle overwrites it.
        std::memcpy(record.data(), &protocol::kHandleRecordSize, 4);
        for (int ok = helper().FirstHandle(walk, record.data()); ok;
             ok = helper().NextHandle(walk, record.data())) {
            records.push_back(record);
        }
        EXPECT_EQ(helper().CloseHandleList(walk), 1);
        return records;
    }

    std::unique_ptr<HelperDevice> m_device;
    std::vector<ProcessFacts> m_processes;
};

TEST_P(KernelReaders, ProcessDetailsMatchTheKernelAndTheProfile) {
    ASSERT_EQ(m_processes.size(), m_device->profile().processes.size());
    for (const auto& p : m_processes) {
        SCOPED_TRACE(std::string(p.name.begin(), p.name.end()));
        const auto& decl = DeclOf(p);
        ASSERT_EQ(p.name, decl.name);
        uint8_t d[protocol::kProcessDetailsSize];
        std::memset(d, 0xAB, sizeof d);
        ASSERT_EQ(helper().GetProcessDetails(p.id, d), 1);
        const protocol::ProcessDetailsView details(d);
        EXPECT_EQ(details.SlotNumber(), p.slot);
        EXPECT_EQ(details.DebugActive(), decl.debugActive ? 1 : 0);
        EXPECT_EQ(details.TrustLevel(), decl.trust);
        EXPECT_EQ(details.KernelProcess(), p.object);
        EXPECT_EQ(details.ImageBase(), p.imageBase);
        EXPECT_EQ(details.ImageSize(), p.virtualSize);
        EXPECT_EQ(details.MainThreadId(), p.mainThreadId);
        EXPECT_EQ(details.CpuPercent(), 0u);
        EXPECT_EQ(details.ImageVirtualSize(), p.virtualSize); // the summary's virtual size
        EXPECT_NE(details.PathArea().ToU16String().find(decl.name), std::u16string::npos);
        EXPECT_EQ(PathAreaCommandLine(d), JoinedPieces(decl.commandLine));
        EXPECT_EQ(helper().GetProcessBase(p.id), p.slotBase);
    }
}

// A command line longer than the helper reads at once comes back whole.
TEST_P(KernelReaders, LongCommandLinesComeBackWhole) {
    emulator::ProcessSpec spec;
    spec.name = u"arguments.exe";
    spec.path = u"\\windows\\arguments.exe";
    spec.commandLine = {std::u16string(50, u'a'), std::u16string(90, u'b'), u"c"};
    uint32_t id = 0;
    {
        auto& kernel = m_device->kernel();
        std::lock_guard lock(kernel.mutex());
        const uint32_t object = kernel.createProcess(spec);
        ASSERT_NE(object, 0u);
        id = kernel.processId(object);
    }
    uint8_t d[protocol::kProcessDetailsSize];
    ASSERT_EQ(helper().GetProcessDetails(id, d), 1);
    EXPECT_EQ(PathAreaCommandLine(d), JoinedPieces(spec.commandLine));
}

TEST_P(KernelReaders, ThreadDetailsFollowTheOwnerModuleRules) {
    const std::u16string kernelName = m_processes.front().name;
    for (const auto& p : m_processes) {
        std::vector<std::string> starts;
        // A declaration with count 3 gives three equal entries, so that starts[i] lines up with
        // the i-th thread. This depends on threadsOf listing threads in declaration order.
        for (const auto& t : DeclOf(p).threads)
            for (uint32_t n = 0; n < t.count; ++n)
                starts.push_back(t.start);
        ASSERT_EQ(p.threads.size(), starts.size());
        for (size_t i = 0; i < starts.size(); ++i) {
            const uint32_t object = p.threads[i];
            const uint32_t id = m_device->Read32(object + kl::thread::kId);
            const uint32_t stored = m_device->Read32(object + kl::thread::kStartAddress);
            // Keeps the part before the first ! or +, so "a.dll!Run" gives "a.dll". Without either
            // sign find_first_of returns npos and substr keeps the whole text, which is how a
            // plain "entry" reaches the next check.
            std::string module = starts[i].substr(0, starts[i].find_first_of("!+"));
            if (module == "entry")
                module = std::string(p.name.begin(), p.name.end());
            std::u16string expected = Wide(module);
            uint32_t expectedStart = stored;
            if (expected == p.name || expected == kernelName) {
                // An address below 0x02000000 is relative to the slot: 0x00011000 with slot base
                // 0x08000000 becomes 0x08011000. A stored 0 stays 0, and an address at or above
                // the limit is kept. Threads starting in other modules skip this branch and are
                // expected with the stored value.
                expectedStart = stored != 0 && stored < 0x02000000 ? stored | p.slotBase : stored;
                if (expected == kernelName && p.name != kernelName)
                    expected = kernelName + u" --> " + p.name;
            }
            SCOPED_TRACE(std::string(p.name.begin(), p.name.end()) + " thread " + starts[i]);
            uint8_t d[protocol::kX86ThreadDetailsSize] = {};
            ASSERT_EQ(helper().GetThreadDetails(id, d), 1);
            const protocol::ThreadArmDetailsView details(d);
            EXPECT_EQ(details.KernelThread(), object);
            EXPECT_EQ(details.StackBase(), m_device->Read32(object + kl::thread::kStackBase));
            EXPECT_EQ(details.LastError(), m_device->Read32(object + kl::thread::kLastError));
            EXPECT_EQ(details.StartAddress(), expectedStart);
            EXPECT_EQ(details.IsMainThread(), id == p.mainThreadId ? 1u : 0u);
            EXPECT_EQ(details.StartModule().ToU16String(), expected);
            if (m_device->profile().processor == "ARM") {
                // The kernel keeps R0 to R12, Sp, Lr, Pc, then Psr.
                const uint32_t context = object + kl::thread::kContext;
                // Sixteen registers of 4 bytes come before Psr, so it lies at 64; Sp is number 13,
                // at 52, and Pc is number 15, at 60.
                EXPECT_EQ(details.Psr(), m_device->Read32(context + 64));
                EXPECT_EQ(details.Sp(), m_device->Read32(context + 4 * 13));
                EXPECT_EQ(details.Pc(), m_device->Read32(context + 4 * 15));
            }
            uint32_t total = 0;
            ASSERT_EQ(helper().GetThreadTotalTime(id, &total), 1);
            // the clock runs between the calls
            EXPECT_NEAR(total, details.KernelTimeMs() + details.UserTimeMs(), 100);
            EXPECT_EQ(helper().GetThreadStackBase(id), details.StackBase());
        }
    }
}

// Wrong kinds of ids fail with the listed errors and leave the output as it was.
TEST_P(KernelReaders, WrongIdsFailAndLeaveTheOutputAlone) {
    const auto& p = Named(u"device.exe");
    const uint32_t threadId = m_device->Read32(p.threads.front() + kl::thread::kId);
    uint8_t d[protocol::kX86ThreadDetailsSize];
    std::memset(d, 0x5A, sizeof d);
    // An id of the other kind: error 6, output untouched.
    EXPECT_EQ(helper().GetThreadDetails(p.id, d), 0);
    EXPECT_EQ(GetLastError(), ceapi::error::kInvalidHandle);
    EXPECT_EQ(helper().GetProcessDetails(threadId, d), 0);
    EXPECT_EQ(GetLastError(), ceapi::error::kInvalidHandle);
    EXPECT_TRUE(std::all_of(std::begin(d), std::end(d), [](uint8_t b) { return b == 0x5A; }));
    EXPECT_EQ(helper().GetProcessDetails(p.id, nullptr), 0);
    EXPECT_EQ(GetLastError(), ceapi::error::kInvalidParameter);
    EXPECT_EQ(helper().GetThreadDetails(threadId, nullptr), 0);
    EXPECT_EQ(GetLastError(), ceapi::error::kInvalidParameter);
    // Starts at 7 so that the expected 0 proves a write: unlike the details calls, this one clears
    // its output when it fails.
    uint32_t total = 7;
    EXPECT_EQ(helper().GetThreadTotalTime(p.id, &total), 0);
    EXPECT_EQ(total, 0u);
    EXPECT_EQ(GetLastError(), ceapi::error::kInvalidHandle);
    EXPECT_EQ(helper().GetProcessBase(threadId), 0u);
    EXPECT_EQ(helper().GetThreadStackBase(p.id), 0u);
    EXPECT_EQ(helper().OpenThreadById(0, 0, p.id), 0u);
    const uint32_t opened = helper().OpenThreadById(0, 0, threadId);
    EXPECT_NE(opened, 0u);
    EXPECT_TRUE(CloseHandle(opened));
}

TEST_P(KernelReaders, ModuleDetailsAndTheThreeModuleLookups) {
    std::vector<uint32_t> modules;
    const auto& layout = m_device->kernel().moduleLayout();
    {
        // The list is copied under the lock in its own block, because Read32 and ReadText below
        // take the lock themselves.
        std::lock_guard lock(m_device->kernel().mutex());
        modules = m_device->kernel().modules();
    }
    ASSERT_FALSE(modules.empty());
    for (uint32_t module : modules) {
        const std::u16string name = m_device->ReadText(m_device->Read32(module + layout.name));
        SCOPED_TRACE(std::string(name.begin(), name.end()));
        uint8_t d[protocol::kModuleDetailsSize];
        std::memset(d, 0xAB, sizeof d);
        ASSERT_EQ(helper().GetModuleDetails(module, d), 1);
        const protocol::ModuleDetailsView details(d);
        EXPECT_EQ(details.EntryPoint(), m_device->Read32(module + layout.entryPoint));
        EXPECT_EQ(details.VirtualSize(), m_device->Read32(module + layout.virtualSize));
        const std::u16string path = details.FullPath().ToU16String();
        EXPECT_GT(path.size(), name.size());
        EXPECT_EQ(path.substr(path.size() - name.size()), name);
        EXPECT_EQ(details.Terminator(), 0);

        // The module list by address, in normal form, with and without the path.
        // Module bases stay as stored below 0x04000000 (slot 1 holds the ROM's).
        const uint32_t stored = m_device->Read32(module + layout.base);
        // A base of 0x03F50000 stays as it is; 0x05F50000 keeps its low 25 bits and becomes
        // 0x01F50000.
        const uint32_t base = stored < 0x04000000 ? stored : stored & 0x01FFFFFF;
        const uint32_t size = m_device->Read32(module + layout.virtualSize);
        char16_t found[260] = {};
        uint32_t foundBase = 0, foundSize = 0;
        // An address in the middle shows that the lookup searches a range. The second call uses
        // the very first byte and passes null for the two optional results.
        ASSERT_EQ(
            helper().FindModuleByAddress(base + size / 2, found, 260, &foundBase, &foundSize, 0), 1)
            << std::hex << base << " " << size;
        EXPECT_EQ(std::u16string(found), name);
        EXPECT_EQ(foundBase, base);
        EXPECT_EQ(foundSize, size);
        ASSERT_EQ(helper().FindModuleByAddress(base, found, 260, nullptr, nullptr,
                                               protocol::kModuleFullPath),
                  1);
        EXPECT_EQ(std::u16string(found), path);
    }
    // Process images, slot-absolute.
    for (const auto& p : m_processes) {
        // An image of size 0 has no last byte: base + 0 - 1 would point below it.
        if (p.virtualSize == 0)
            continue;
        // An image base below 0x02000000 is slot-relative, so 0x00010000 in the slot at 0x08000000
        // is looked up as 0x08010000. The lookup then asks for the last byte of the image, the
        // upper edge of its range.
        const uint32_t base = p.imageBase < 0x02000000 ? p.imageBase | p.slotBase : p.imageBase;
        char16_t found[8] = {};
        uint32_t foundBase = 0, foundSize = 0;
        ASSERT_EQ(helper().FindModuleByAddress(base + p.virtualSize - 1, found, 8, &foundBase,
                                               &foundSize, 0),
                  1);
        EXPECT_EQ(std::u16string(found), p.name.substr(0, 7)); // cut to the buffer with its NUL
        EXPECT_EQ(foundBase, base);
        EXPECT_EQ(foundSize, p.virtualSize);
    }
    // The filled buffer shows that a failed lookup writes no name, not even a NUL.
    char16_t untouched[4] = {u'x', u'y', u'z', 0};
    EXPECT_EQ(helper().FindModuleByAddress(0xFFF00000, untouched, 4, nullptr, nullptr, 0), 0);
    EXPECT_EQ(std::u16string(untouched), u"xyz");
}

// Every declared handle appears in its process's walk with its details.
TEST_P(KernelReaders, HandleWalksCarryEveryTypesDetails) {
    const bool os5 = m_device->profile().osMajor >= 5;
    for (const auto& p : m_processes) {
        const auto& decl = DeclOf(p);
        SCOPED_TRACE(std::string(p.name.begin(), p.name.end()));
        const auto records = Walk(1, p.id);
        std::map<uint32_t, int> perType;
        for (const auto& r : records) {
            const protocol::HandleView handle(r.data());
            EXPECT_EQ(handle.RecordSize(), protocol::kHandleRecordSize);
            EXPECT_NE(handle.AccessKey() & m_device->Read32(p.object + kl::process::kAccessKey),
                      0u);
            EXPECT_NE(handle.ObjectType(), 254u); // critical sections only with their filter
            ++perType[handle.ObjectType()];
        }
        auto has = [&](auto&& match) {
            return std::any_of(records.begin(), records.end(),
                               [&](const auto& r) { return match(r.data()); });
        };
        for (const auto& h : decl.handles) {
            SCOPED_TRACE(h.type + " " + std::string(h.name.begin(), h.name.end()));
            if (h.type == "event" && !h.name.empty()) {
                EXPECT_TRUE(has([&](const uint8_t* r) {
                    const protocol::EventHandleView event(r);
                    return event.ObjectType() == 4 && event.EventName().ToU16String() == h.name;
                }));
            } else if (h.type == "mutex") {
                EXPECT_TRUE(has([&](const uint8_t* r) {
                    const protocol::MutexHandleView mutex(r);
                    return mutex.ObjectType() == 5 && mutex.MutexName().ToU16String() == h.name;
                }));
            } else if (h.type == "semaphore") {
                EXPECT_TRUE(has([&](const uint8_t* r) {
                    const protocol::SemaphoreHandleView semaphore(r);
                    return semaphore.ObjectType() == 13 &&
                           semaphore.SemaphoreName().ToU16String() == h.name &&
                           semaphore.MaximumCount() == h.maximum;
                }));
            } else if (h.type == "mapping") {
                uint32_t base = 0;
                EXPECT_TRUE(has([&](const uint8_t* r) {
                    const protocol::FileMappingHandleView mapping(r);
                    base = mapping.MappingWord1();
                    return mapping.ObjectType() == 14 &&
                           mapping.MappingName().ToU16String() == h.name;
                }));
                char16_t name[260] = {};
                EXPECT_EQ(helper().GetMappedFileName(base & 0xFFFF0000u, name, 260), 1);
                EXPECT_EQ(std::u16string(name), h.name);
            } else if (h.type == "apiset") {
                EXPECT_TRUE(has([&](const uint8_t* r) {
                    const protocol::Type6HandleView apiSet(r);
                    const uint16_t units[] = {apiSet.Value0(), apiSet.Value1(), apiSet.Value2(),
                                              apiSet.Value3()};
                    for (size_t i = 0; i < 4; ++i) {
                        if (units[i] != static_cast<uint16_t>(static_cast<int8_t>(h.tag[i])))
                            return false;
                    }
                    return apiSet.ObjectType() == 6;
                }));
            } else if (h.type == "device") {
                // The driver's name as the device manager's record holds it
                // (the device manager may have activated the device again).
                const uint32_t manager = Named(u"device.exe").slotBase;
                auto driverName = [&](uint32_t open) {
                    const uint32_t record =
                        manager + m_device->Read32(manager + open + kl::open_device::kDevice);
                    const uint32_t library =
                        manager + m_device->Read32(record + kl::device_os4::kLibrary);
                    return m_device->ReadText(
                        manager + m_device->Read32(library + kl::driver_library::kName));
                };
                EXPECT_TRUE(has([&](const uint8_t* r) {
                    const protocol::OpenDeviceOs5HandleView os5Device(r);
                    const protocol::OpenDeviceOs4HandleView os4Device(r);
                    const std::u16string prefix = os5 ? TextAt(reinterpret_cast<const uint8_t*>(
                                                                   os5Device.DeviceNames().data()),
                                                               0, 3)
                                                      : os4Device.DevicePrefix().ToU16String();
                    const std::u16string name = os5Device.DeviceName().ToU16String();
                    return protocol::HasTypeTag(protocol::HandleView(r),
                                                protocol::kTagOpenDevice) &&
                           prefix == h.prefix && !name.empty() &&
                           name == driverName(os5Device.ObjectAddress());
                }));
            } else if (h.type == "file") {
                // The files the profile's programs hold open are object-store
                // files: the helper names them by the store's identifier.
                SCOPED_TRACE(std::string(h.path.begin(), h.path.end()));
                EXPECT_TRUE(has([&](const uint8_t* r) {
                    return protocol::HasTypeTag(protocol::HandleView(r), protocol::kTagFile) &&
                           protocol::FoldDeviceName(
                               protocol::FileHandleView(r).FileName().ToU16String()) ==
                               protocol::FoldDeviceName(h.path);
                }));
            } else if (h.type == "socket") {
                EXPECT_TRUE(has([&](const uint8_t* r) {
                    const protocol::SocketHandleView socket(r);
                    return socket.ObjectType() == 11 && socket.AddressFamily() == 2;
                }));
            }
        }
        // A type filter gives exactly that type's records.
        for (const auto& [type, count] : perType) {
            if (type == 0)
                continue;
            const auto filtered = Walk(1 | (type << 16), p.id);
            EXPECT_EQ(filtered.size(), static_cast<size_t>(count)) << "type " << type;
        }
        // Critical sections: the profile's own count, type 254 and "CR".
        const auto sections = Walk(1 | (254u << 16), p.id);
        if (p.id != m_device->callerId()) {
            EXPECT_EQ(sections.size(), decl.criticalSections);
        }
        for (const auto& r : sections) {
            const protocol::HandleView handle(r.data());
            EXPECT_EQ(handle.ObjectType(), protocol::kHandleTypeCriticalSection);
            EXPECT_TRUE(protocol::HasTypeTag(handle, protocol::kTagCriticalSection));
            EXPECT_EQ(handle.AccessKey(), 1u << p.slot);
        }
    }
}

// A file the caller opens is named through the object store.
TEST_P(KernelReaders, AnOpenFileIsNamedThroughTheObjectStore) {
    // The test thread runs as the caller, so the handle belongs to the process walked below. It
    // has to stay open until after the walk.
    const ceapi::Handle file = CreateFileW(u"\\Helper Notes.txt", ceapi::kGenericWrite, 0, nullptr,
                                           ceapi::kCreateAlways, 0, 0);
    ASSERT_NE(file, ceapi::kInvalidHandle);
    std::vector<std::u16string> names;
    for (const auto& r : Walk(1, m_device->callerId()))
        if (protocol::HasTypeTag(protocol::HandleView(r.data()), protocol::kTagFile))
            names.push_back(protocol::FileHandleView(r.data()).FileName().ToU16String());
    EXPECT_NE(std::find(names.begin(), names.end(), u"\\Helper Notes.txt"), names.end());
    EXPECT_TRUE(CloseHandle(file));
}

TEST_P(KernelReaders, HandleWalkErrorsAndAnEmptyWalk) {
    const uint32_t id = Named(u"gwes.exe").id;
    struct Case {
        uint32_t flags, process, error;
    };
    // Flags of 0 are refused as a bad parameter; a thread id where a process id belongs is refused
    // as a bad handle.
    for (const Case c : {Case{0, id, ceapi::error::kInvalidParameter},
                         Case{1, Named(u"gwes.exe").mainThreadId, ceapi::error::kInvalidHandle}}) {
        EXPECT_EQ(helper().OpenHandleList(c.flags, c.process), protocol::kHandleListError);
        EXPECT_EQ(GetLastError(), c.error);
    }
    // Error 5 is planted first, so the 0 read afterwards shows that OpenHandleList cleared it. An
    // empty result is 0 with error 0, while a failure is kHandleListError with a reason. No walk
    // was opened here, so there is nothing to close.
    SetLastError(5);
    EXPECT_EQ(helper().OpenHandleList(1 | (99u << 16), id), 0u);
    EXPECT_EQ(GetLastError(), 0u);

    const uint32_t walk = helper().OpenHandleList(1, id);
    ASSERT_NE(walk, 0u);
    ASSERT_NE(walk, protocol::kHandleListError);
    std::vector<uint8_t> record(protocol::kHandleRecordSize, 0);
    EXPECT_EQ(helper().FirstHandle(walk, record.data()), 0); // size field not set
    EXPECT_EQ(GetLastError(), ceapi::error::kInvalidParameter);
    std::memcpy(record.data(), &protocol::kHandleRecordSize, 4);
    // The size is valid by now, so this error comes from the unknown walk handle.
    EXPECT_EQ(helper().FirstHandle(walk + 100, record.data()), 0);
    EXPECT_EQ(GetLastError(), ceapi::error::kInvalidHandle);
    EXPECT_EQ(helper().CloseHandleList(walk), 1);
    EXPECT_EQ(helper().NextHandle(walk, record.data()), 0); // closed
    EXPECT_EQ(GetLastError(), ceapi::error::kInvalidHandle);
}

// Each test runs once per profile. ProfileTestName is needed because a test name may hold only
// letters, digits and underscores, and the profile names contain hyphens.
INSTANTIATE_TEST_SUITE_P(Profiles, KernelReaders,
                         ::testing::Values("generic-arm-4", "quillon-arm-5", "generic-x86-5"),
                         ProfileTestName);

} // namespace
} // namespace kinglet::helper::testing
