// The helper's kernel readers on booted profiles (OS 4 ARM, OS 5 ARM, OS 5
// x86), checked against the profile's declarations and against the kernel
// objects as the emulator keeps them.
#include "helper_device.h"
#include "kinglet/emulator/kernel/kernel_layout.h"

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

uint32_t U32(const uint8_t* bytes, size_t at) {
    uint32_t value;
    std::memcpy(&value, bytes + at, 4);
    return value;
}

std::u16string TextAt(const uint8_t* bytes, size_t at, size_t maxUnits) {
    std::u16string text;
    for (size_t i = 0; i < maxUnits; ++i) {
        char16_t unit;
        std::memcpy(&unit, bytes + at + 2 * i, 2);
        if (unit == 0)
            break;
        text += unit;
    }
    return text;
}

std::u16string Wide(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

struct ProcessFacts {
    uint32_t object, id, slot, slotBase, mainThreadId, imageBase, virtualSize;
    std::u16string name;
    std::vector<uint32_t> threads;
};

class KernelReaders : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        m_device = std::make_unique<HelperDevice>(GetParam(), u"explorer.exe");
        auto& kernel = m_device->kernel();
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
        return m_device->profile().processes.at(p.slot);
    }
    const ProcessFacts& Named(const std::u16string& name) {
        for (const auto& p : m_processes)
            if (p.name == name)
                return p;
        throw std::runtime_error("no such process");
    }
    std::vector<std::vector<uint8_t>> Walk(uint32_t flags, uint32_t processId) {
        std::vector<std::vector<uint8_t>> records;
        const uint32_t walk = helper().OpenHandleList(flags, processId);
        EXPECT_NE(walk, protocol::kHandleListError);
        if (walk == 0 || walk == protocol::kHandleListError)
            return records;
        std::vector<uint8_t> record(protocol::kHandleRecordSize);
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
        EXPECT_EQ(d[0], p.slot);
        EXPECT_EQ(d[2], decl.debugActive ? 1 : 0);
        EXPECT_EQ(d[3], decl.trust);
        EXPECT_EQ(U32(d, 4), p.object);
        EXPECT_EQ(U32(d, 8), p.imageBase);
        EXPECT_EQ(U32(d, 12), p.virtualSize);
        EXPECT_EQ(U32(d, 16), p.mainThreadId);
        EXPECT_EQ(U32(d, 28), 0u);
        EXPECT_EQ(U32(d, 40 + 12), p.virtualSize); // the summary's virtual size
        // Path area: the path, NUL, then each command-line piece and a space.
        const std::u16string path = TextAt(d, 72, 260);
        EXPECT_NE(path.find(decl.name), std::u16string::npos);
        std::u16string commandLine;
        for (const auto& piece : decl.commandLine)
            commandLine += piece + u" ";
        EXPECT_EQ(TextAt(d, 72 + 2 * (path.size() + 1), 260 - path.size() - 1), commandLine);
        EXPECT_EQ(helper().GetProcessBase(p.id), p.slotBase);
    }
}

TEST_P(KernelReaders, ThreadDetailsFollowTheOwnerModuleRules) {
    const std::u16string kernelName = m_processes.front().name;
    for (const auto& p : m_processes) {
        std::vector<std::string> starts;
        for (const auto& t : DeclOf(p).threads)
            for (uint32_t n = 0; n < t.count; ++n)
                starts.push_back(t.start);
        ASSERT_EQ(p.threads.size(), starts.size());
        for (size_t i = 0; i < starts.size(); ++i) {
            const uint32_t object = p.threads[i];
            const uint32_t id = m_device->Read32(object + kl::thread::kId);
            const uint32_t stored = m_device->Read32(object + kl::thread::kStartAddress);
            std::string module = starts[i].substr(0, starts[i].find_first_of("!+"));
            if (module == "entry")
                module = std::string(p.name.begin(), p.name.end());
            std::u16string expected = Wide(module);
            uint32_t expectedStart = stored;
            if (expected == p.name || expected == kernelName) {
                expectedStart = stored != 0 && stored < 0x02000000 ? stored | p.slotBase : stored;
                if (expected == kernelName && p.name != kernelName)
                    expected = kernelName + u" --> " + p.name;
            }
            SCOPED_TRACE(std::string(p.name.begin(), p.name.end()) + " thread " + starts[i]);
            uint8_t d[protocol::kX86ThreadDetailsSize] = {};
            ASSERT_EQ(helper().GetThreadDetails(id, d), 1);
            EXPECT_EQ(U32(d, 4), object);
            EXPECT_EQ(U32(d, 8), m_device->Read32(object + kl::thread::kStackBase));
            EXPECT_EQ(U32(d, 28), m_device->Read32(object + kl::thread::kLastError));
            EXPECT_EQ(U32(d, 32), expectedStart);
            EXPECT_EQ(d[60], id == p.mainThreadId ? 1 : 0);
            EXPECT_EQ(TextAt(d, 64, 260), expected);
            if (m_device->profile().processor == "ARM") {
                // Psr first, then R0 to R12, Sp, Lr, Pc.
                const uint32_t context = object + kl::thread::kContext;
                EXPECT_EQ(U32(d, 584), m_device->Read32(context + 64));
                EXPECT_EQ(U32(d, 584 + 4 * 14), m_device->Read32(context + 4 * 13));
                EXPECT_EQ(U32(d, 584 + 4 * 16), m_device->Read32(context + 4 * 15));
            }
            uint32_t total = 0;
            ASSERT_EQ(helper().GetThreadTotalTime(id, &total), 1);
            EXPECT_NEAR(total, U32(d, 36) + U32(d, 40), 100); // the clock runs between the calls
            EXPECT_EQ(helper().GetThreadStackBase(id), U32(d, 8));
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
        EXPECT_EQ(U32(d, 4), m_device->Read32(module + layout.entryPoint));
        EXPECT_EQ(U32(d, 8 + 12), m_device->Read32(module + layout.virtualSize));
        const std::u16string path = TextAt(d, 40, 259);
        EXPECT_GT(path.size(), name.size());
        EXPECT_EQ(path.substr(path.size() - name.size()), name);
        EXPECT_EQ(d[558] | d[559], 0);

        // The module list by address, in normal form, with and without the path.
        // Module bases stay as stored below 0x04000000 (slot 1 holds the ROM's).
        const uint32_t stored = m_device->Read32(module + layout.base);
        const uint32_t base = stored < 0x04000000 ? stored : stored & 0x01FFFFFF;
        const uint32_t size = m_device->Read32(module + layout.virtualSize);
        char16_t found[260] = {};
        uint32_t foundBase = 0, foundSize = 0;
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
        if (p.virtualSize == 0)
            continue;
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
            EXPECT_EQ(U32(r.data(), 0), protocol::kHandleRecordSize);
            EXPECT_NE(U32(r.data(), 8) & m_device->Read32(p.object + kl::process::kAccessKey), 0u);
            EXPECT_NE(U32(r.data(), 20), 254u); // critical sections only with their filter
            ++perType[U32(r.data(), 20)];
        }
        auto has = [&](auto&& match) {
            return std::any_of(records.begin(), records.end(),
                               [&](const auto& r) { return match(r.data()); });
        };
        for (const auto& h : decl.handles) {
            SCOPED_TRACE(h.type + " " + std::string(h.name.begin(), h.name.end()));
            if (h.type == "event" && !h.name.empty()) {
                EXPECT_TRUE(has([&](const uint8_t* r) {
                    return U32(r, 20) == 4 && TextAt(r, 40, 260) == h.name;
                }));
            } else if (h.type == "mutex") {
                EXPECT_TRUE(has([&](const uint8_t* r) {
                    return U32(r, 20) == 5 && TextAt(r, 44, 260) == h.name;
                }));
            } else if (h.type == "semaphore") {
                EXPECT_TRUE(has([&](const uint8_t* r) {
                    return U32(r, 20) == 13 && TextAt(r, 48, 260) == h.name &&
                           U32(r, 40) == h.maximum;
                }));
            } else if (h.type == "mapping") {
                uint32_t base = 0;
                EXPECT_TRUE(has([&](const uint8_t* r) {
                    base = U32(r, 40);
                    return U32(r, 20) == 14 && TextAt(r, 60, 260) == h.name;
                }));
                char16_t name[260] = {};
                EXPECT_EQ(helper().GetMappedFileName(base & 0xFFFF0000u, name, 260), 1);
                EXPECT_EQ(std::u16string(name), h.name);
            } else if (h.type == "apiset") {
                EXPECT_TRUE(has([&](const uint8_t* r) {
                    for (size_t i = 0; i < 4; ++i) {
                        uint16_t unit;
                        std::memcpy(&unit, r + 36 + 2 * i, 2);
                        if (unit != static_cast<uint16_t>(static_cast<int8_t>(h.tag[i])))
                            return false;
                    }
                    return U32(r, 20) == 6;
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
                    const std::u16string prefix = os5 ? TextAt(r, 128, 3) : TextAt(r, 116, 3);
                    return std::memcmp(r + 24, "W32D", 4) == 0 && prefix == h.prefix &&
                           !TextAt(r, 648, 259).empty() &&
                           TextAt(r, 648, 259) == driverName(U32(r, 28));
                }));
            } else if (h.type == "file") {
                // The profile's files are not in the object store: no name to give.
                EXPECT_TRUE(
                    has([&](const uint8_t* r) { return std::memcmp(r + 24, "PFSD", 4) == 0; }));
            } else if (h.type == "socket") {
                EXPECT_TRUE(
                    has([&](const uint8_t* r) { return U32(r, 20) == 11 && U32(r, 36) == 2; }));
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
            EXPECT_EQ(U32(r.data(), 20), 254u);
            EXPECT_EQ(TextAt(r.data(), 24, 2), u"CR");
            EXPECT_EQ(U32(r.data(), 8), 1u << p.slot);
        }
    }
}

// A file the caller opens is named through the object store.
TEST_P(KernelReaders, AnOpenFileIsNamedThroughTheObjectStore) {
    const ceapi::Handle file = CreateFileW(u"\\Helper Notes.txt", ceapi::kGenericWrite, 0, nullptr,
                                           ceapi::kCreateAlways, 0, 0);
    ASSERT_NE(file, ceapi::kInvalidHandle);
    std::vector<std::u16string> names;
    for (const auto& r : Walk(1, m_device->callerId()))
        if (std::memcmp(r.data() + 24, "PFSD", 4) == 0)
            names.push_back(TextAt(r.data(), 36, 64));
    EXPECT_NE(std::find(names.begin(), names.end(), u"\\Helper Notes.txt"), names.end());
    EXPECT_TRUE(CloseHandle(file));
}

TEST_P(KernelReaders, HandleWalkErrorsAndAnEmptyWalk) {
    const uint32_t id = Named(u"gwes.exe").id;
    struct Case {
        uint32_t flags, process, error;
    };
    for (const Case c : {Case{0, id, ceapi::error::kInvalidParameter},
                         Case{1, Named(u"gwes.exe").mainThreadId, ceapi::error::kInvalidHandle}}) {
        EXPECT_EQ(helper().OpenHandleList(c.flags, c.process), protocol::kHandleListError);
        EXPECT_EQ(GetLastError(), c.error);
    }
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
    EXPECT_EQ(helper().FirstHandle(walk + 100, record.data()), 0);
    EXPECT_EQ(GetLastError(), ceapi::error::kInvalidHandle);
    EXPECT_EQ(helper().CloseHandleList(walk), 1);
    EXPECT_EQ(helper().NextHandle(walk, record.data()), 0); // closed
    EXPECT_EQ(GetLastError(), ceapi::error::kInvalidHandle);
}

INSTANTIATE_TEST_SUITE_P(Profiles, KernelReaders,
                         ::testing::Values("generic-arm-4", "quillon-arm-5", "generic-x86-5"),
                         ProfileTestName);

} // namespace
} // namespace kinglet::helper::testing
