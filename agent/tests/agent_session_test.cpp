// The real agent on a real emulated device, spoken to over the Platform
// Manager's stream: the framing rules, every command group and the ways a
// session ends, on the default (ARM CE 5), OS 4 and x86 profiles.
#include "agent_client.h"
#include "device_session.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#ifdef KINGLET_AGENT_IN_PROCESS_DEVICE
#include "in_process_device.h"
#endif
#include "kinglet/protocol/command_catalogue.h"
#include "kinglet/protocol/device_constants.h"
#include "kinglet/protocol/device_records.h"
#include "kinglet/protocol/handle_record.h"
#include "kinglet/protocol/heap_record.h"
#include "kinglet/protocol/memory_records.h"
#include "kinglet/protocol/module_record.h"
#include "kinglet/protocol/process_record.h"
#include "kinglet/protocol/request_header.h"
#include "kinglet/protocol/text.h"
#include "kinglet/protocol/thread_record.h"
#include "kinglet/protocol/window_record.h"

namespace kinglet::agent::testing {
namespace {

namespace p = kinglet::protocol;

// The devices the tests run on: the shipped profiles behind the Platform
// Manager, and, where the build has it, the emulator core hosted in this
// process with the agent launched by its loader.
struct DeviceSpec {
    // Also the key of the shared device map and the suffix of the test name. The prefix "core-"
    // marks a device hosted in this process; SetUp relies on it to decide about skipping and
    // eviction.
    std::string name;
    // Called by SetUp when the device is first needed. A null result fails that test with the text
    // left in *error.
    std::function<std::unique_ptr<AgentDevice>(std::string* error)> open;
};

// GoogleTest finds this through the argument's namespace and prints the profile's name in its
// messages instead of the raw bytes of the struct.
void PrintTo(const DeviceSpec& spec, std::ostream* out) {
    *out << spec.name;
}

// The shipped profiles run the agent only when the emulator can load it:
// when it serves connections and its device library (the one this test links
// too) has the device services' calls. Until then they are skipped, not failed.
std::string WhyProfilesCannotRun() {
    const auto emulator = std::filesystem::path(KINGLET_TEST_BIN_DIR) / "kinglet-emulator";
    // The error stream is merged in, so the option is found whichever stream the help is printed
    // to.
    std::string command = emulator.string() + " --help 2>&1";
    std::string help;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
            help += buffer;
        ::pclose(pipe);
    }
    // A command that could not be started leaves the help text empty and ends here as well, so a
    // missing emulator skips the tests too.
    if (help.find("--listen") == std::string::npos) {
        return "kinglet-emulator does not serve connections yet";
    }
    // RTLD_NOLOAD gives a handle only if the library is already in the process and loads nothing
    // by itself. A successful call still counts as a reference, which the dlclose below gives
    // back.
    void* device = ::dlopen("libkinglet_device.so", RTLD_NOW | RTLD_NOLOAD);
    // One call from each of three groups stands for the rest: registry, input and windows. If one
    // of them is absent, the profiles are skipped.
    const bool services = device != nullptr && ::dlsym(device, "RegOpenKeyExW") != nullptr &&
                          ::dlsym(device, "SendInput") != nullptr &&
                          ::dlsym(device, "EnumWindows") != nullptr;
    if (device != nullptr)
        ::dlclose(device);
    return services ? std::string() : "the device library lacks the device services' calls";
}

// Builds the openers and starts nothing: this runs while the tests are being registered, long
// before a device is wanted.
std::vector<DeviceSpec> DeviceSpecs() {
    std::vector<DeviceSpec> specs;
    for (const char* profile : {"quillon-arm-5", "generic-arm-4", "generic-x86-5"}) {
        // The profile is captured as a pointer by value. It points to a string literal, so it
        // stays valid after the loop and this function have ended.
        specs.push_back({profile, [profile](std::string* error) -> std::unique_ptr<AgentDevice> {
                             return DeviceSession::Open(profile, /*withHelper=*/true, error);
                         }});
    }
#ifdef KINGLET_AGENT_IN_PROCESS_DEVICE
    for (const char* profile : {"quillon-arm-5", "generic-arm-4", "generic-x86-5"}) {
        // The prefix keeps the two kinds of device apart in the map: "generic-arm-4" and
        // "core-generic-arm-4" are separate entries.
        specs.push_back({std::string("core-") + profile,
                         [profile](std::string* error) -> std::unique_ptr<AgentDevice> {
                             return InProcessDevice::Open(profile, error);
                         }});
    }
#endif
    return specs;
}

// Runs each test once per device. Opening a device is shared: it stays in the map for the later
// tests of the suite, while SetUp starts a fresh agent and stream for the single test. A test may
// therefore end its session in any way it likes, but what it changes on the device itself is seen
// by the tests after it.
class AgentOnDevice : public ::testing::TestWithParam<DeviceSpec> {
protected:
    static std::map<std::string, std::unique_ptr<AgentDevice>>& Devices() {
        static std::map<std::string, std::unique_ptr<AgentDevice>> devices;
        return devices;
    }

    // Closes the devices while the test program is still fully alive, rather than leaving them to
    // the destruction of static objects at exit.
    static void TearDownTestSuite() { Devices().clear(); }

    void SetUp() override {
        const DeviceSpec& spec = GetParam();
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        const bool inProcess = spec.name.rfind("core-", 0) == 0;
        // Static, so the emulator is run for its help text once per test process and not once per
        // test.
        static const std::string whyNot = WhyProfilesCannotRun();
        if (!inProcess && !whyNot.empty()) {
            GTEST_SKIP() << whyNot;
        }
        // One in-process device at a time: the host process has one device.
        if (inProcess) {
            for (auto it = Devices().begin(); it != Devices().end();) {
                // Erasing returns the following entry, so the loop goes on without using a dead
                // iterator. Going from "core-quillon-arm-5" to "core-generic-arm-4" destroys the
                // first device here, before the second is opened below; entries without the prefix
                // stay.
                it = it->first != spec.name && it->first.rfind("core-", 0) == 0
                         ? Devices().erase(it)
                         : std::next(it);
            }
        }
        // The lookup creates an empty slot for a new name. If opening fails the slot stays empty,
        // so the next test on this device tries again.
        auto& slot = Devices()[spec.name];
        std::string error;
        if (!slot) {
            slot = spec.open(&error);
            ASSERT_TRUE(slot) << error;
        }
        m_device = slot.get();
        ASSERT_TRUE(m_device->StartAgent(&error)) << error;
    }

    void TearDown() override {
        // The pointer is still null when the test was skipped or its device did not open, and then
        // there is no client to ask for a transcript.
        if (HasFailure() && m_device != nullptr) {
            std::cerr << "transcript:\n" << client().transcript();
        }
    }

    AgentClient& client() { return m_device->client(); }
    // Thread records differ in size between the two flavours. A wrong size would split the list at
    // the wrong places, miss the end record and put every later read out of step.
    uint32_t threadRecordSize() const { return m_device->flavour() == "x86" ? 824 : 688; }
    bool helperDeployed() const { return m_device->helperDeployed(); }
    bool services() const { return m_device->hasServices(); }
    std::string profile() const { return GetParam().name; }

    // The session still serves requests: the system information comes whole.
    bool StillServing() {
        // Reads the whole reply of 888 bytes, so a test can go on with further requests after this
        // check.
        return client().Request(p::CMD_GET_SYSTEM_INFO, 0) && client().Receive(888).has_value();
    }
    // The agent has ended the session: the next request gets no reply.
    bool SessionEnded() {
        // The result of the send is ignored on purpose: a stream whose far end has gone may still
        // accept bytes. Only the missing reply decides.
        client().Request(p::CMD_GET_SYSTEM_INFO, 0);
        return !client().Receive(888).has_value();
    }

    std::vector<Bytes> Processes() {
        // These helpers use EXPECT because a fatal ASSERT needs a function that returns void.
        // After a failure the caller gets an empty list and goes on.
        EXPECT_TRUE(client().Request(p::CMD_LIST_PROCESSES, 0));
        auto list = client().ReceiveList(p::ProcessLayout::kSize, p::ProcessLayout::kEnd);
        EXPECT_TRUE(list.has_value());
        return list.value_or(std::vector<Bytes>{});
    }

    // The agent's own process entry. An agent of an earlier session may still
    // be on its way out, so wait until the one serving this session is alone.
    Bytes AgentProcess() {
        std::vector<Bytes> agents;
        // Up to 100 tries with 20 ms between them, so about two seconds plus the time of the
        // requests.
        for (int attempt = 0; attempt < 100; ++attempt) {
            agents.clear();
            for (Bytes& process : Processes()) {
                if (As<p::ProcessView>(process).ExeFile() == u"kingletagent.exe") {
                    agents.push_back(process);
                }
            }
            if (agents.size() == 1) {
                return agents.front();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ADD_FAILURE() << agents.size() << " kingletagent.exe in the process list, expected 1";
        // An all-zero record of the right size lets the caller read its fields without an
        // exception; the test is already marked as failed.
        return Bytes(p::ProcessLayout::kSize, 0);
    }

    // The parameter is a process id, or kMapWholeAddressSpace for the map that is not tied to one
    // process.
    std::vector<Bytes> MemoryMap(uint32_t param) {
        EXPECT_TRUE(client().Request(p::CMD_MAP_MEMORY, param));
        auto list = client().ReceiveList(p::MemoryLayout::kSize, p::MemoryLayout::kEnd);
        EXPECT_TRUE(list.has_value());
        return list.value_or(std::vector<Bytes>{});
    }

    AgentDevice* m_device = nullptr;
};

Bytes Zeros(std::size_t count) {
    return Bytes(count, 0);
}

// The region part of a memory-map record: an allocation's summary, or one of
// its blocks when the base has bit 0 set.
p::RegionSummaryView Region(const Bytes& record) {
    // Region and Block read the same bytes in two ways. Which reading is meaningful depends on bit
    // 0 of the first word, so callers test that bit before they trust the other fields.
    return p::RegionSummaryView(As<p::MemoryView>(record).Region().data());
}
p::RegionBlockView Block(const Bytes& record) {
    return p::RegionBlockView(As<p::MemoryView>(record).Region().data());
}

// Text payloads with no NUL unit, of odd and even lengths around the fixed
// buffer and above it: the strings end inside the payload buffer (under the
// sanitizers a read past it ends the device), the file is not found, and the
// session goes on.
TEST_P(AgentOnDevice, UnterminatedTextPayloadsOfEveryParity) {
    // An odd length ends in the middle of a UTF-16 unit: 257 bytes are 128 units and one stray
    // byte.
    for (uint32_t length : {255u, 256u, 257u, 525u, 526u, 527u, 528u, 529u, 1023u, 4097u}) {
        SCOPED_TRACE(length);
        const Bytes letters(length, 'A');
        ASSERT_TRUE(client().Request(p::CMD_GET_FILE_INFO, 0, letters));
        // The optional is compared with plain bytes, so a failed read fails this line as well as a
        // reply that is not zero.
        EXPECT_EQ(client().Receive(32), Zeros(32));
        // The pattern takes the whole payload; the folder is read behind it.
        ASSERT_TRUE(client().Request(p::CMD_FIND_FILES, p::kFindNames, letters));
        // The records themselves do not matter here, only that the list is closed by its end
        // record.
        EXPECT_TRUE(client().ReceiveList(p::FindLayout::kSize, p::FindLayout::kEnd));
    }
    EXPECT_TRUE(StillServing());
}

TEST_P(AgentOnDevice, IgnoredGroupsAndUnknownCommandsConsumeTheirPayload) {
    // Groups 0 and 9 with a payload above the fixed buffer, an unknown
    // sub-command of group 1 and one of group 8: nothing comes back, and the
    // next header is read where the payload ended.
    ASSERT_TRUE(client().Request(0x00000001, 0, Zeros(300)));
    // The upper 16 bits of a command are its group and the lower 16 its sub-command, so 0x00090005
    // is number 5 of group 9.
    ASSERT_TRUE(client().Request(0x00090005, 7, Zeros(300)));
    // 256 and 257 are no multiples of the 12-byte header. Left in the stream, 256 bytes would be
    // taken as 21 headers and 4 bytes of a further one, and the requests after it would be
    // misread.
    ASSERT_TRUE(client().Request(0x00010014, 0, Zeros(256)));
    ASSERT_TRUE(client().Request(0x00080009, 0, Zeros(257)));
    EXPECT_TRUE(StillServing());
    ASSERT_TRUE(client().Request(p::CMD_END_SESSION, 0));
    EXPECT_TRUE(SessionEnded());
}

// A short session whose every byte is known, kept as its transcript: an
// ignored request with a payload, empty module answers for address 0, a
// physical read of nothing, the call stack of no thread, and the export of a
// root that does not exist, which ends the session.
TEST_P(AgentOnDevice, TranscriptOfAShortSession) {
    // A header is three little-endian words: command, parameter and payload length. Here
    // 0x00090002, 5 and 4 become the first 12 bytes of the expected transcript, and the four
    // payload bytes follow.
    ASSERT_TRUE(client().Request(0x00090002, 5, Bytes{1, 2, 3, 4}));
    ASSERT_TRUE(client().Request(p::CMD_GET_MODULE_NAME, 0));
    ASSERT_TRUE(client().Receive(520));
    // The payload is the number of bytes wanted. For 0 the agent answers with a single zero count
    // and no data.
    ASSERT_TRUE(client().Request(p::CMD_READ_PHYSICAL, 0x30000000, Zeros(4)));
    ASSERT_TRUE(client().ReceiveU32());
    // The payload is the largest number of frames wanted, 8. The id names no thread, so the reply
    // is a count of 0.
    ASSERT_TRUE(client().Request(p::CMD_GET_CALL_STACK, 0x7FFFFFF0, Bytes{8, 0, 0, 0}));
    ASSERT_TRUE(client().ReceiveU32());
    ASSERT_TRUE(client().Request(p::CMD_EXPORT_REGISTRY, 0x80000004));
    ASSERT_TRUE(client().ReceiveU32());
    // The whole conversation is compared, so a request or read added above changes the expected
    // text. SessionEnded has to stay below, because its own request is logged too.
    EXPECT_EQ(
        client().transcript(),
        "> 02 00 09 00 05 00 00 00 04 00 00 00 01 02 03 04\n"
        "> 06 00 01 00 00 00 00 00 00 00 00 00\n"
        "< 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
        " 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
        " 00 00 00 00 00 00 00 00 ... (520 bytes)\n"
        "> 0c 00 01 00 00 00 00 30 04 00 00 00 00 00 00 00\n"
        "< 00 00 00 00\n"
        "> 02 00 03 00 f0 ff ff 7f 04 00 00 00 08 00 00 00\n"
        "< 00 00 00 00\n"
        "> 0f 00 01 00 04 00 00 80 00 00 00 00\n"
        "< 00 00 00 00\n");
    EXPECT_TRUE(SessionEnded());
}

TEST_P(AgentOnDevice, SystemInformationDescribesTheDevice) {
    ASSERT_TRUE(client().Request(p::CMD_GET_SYSTEM_INFO, 0));
    auto info = client().Receive(888);
    ASSERT_TRUE(info);
    p::DeviceInfoView view(info->data());
    // The expected values come from what the host side knows about the device, so the agent's
    // answer is checked against a second source.
    EXPECT_EQ(view.ProcessorArchitecture(), m_device->information().processorArchitecture);
    // The two size fields are those of the platform's structures: five 32-bit fields and 128
    // UTF-16 units make 276 bytes of version information, and eight 32-bit fields make 32 bytes of
    // memory status.
    EXPECT_EQ(view.VersionInfoSize(), 276u);
    EXPECT_EQ(view.MajorVersion(), m_device->information().osMajor);
    EXPECT_EQ(view.MinorVersion(), m_device->information().osMinor);
    EXPECT_EQ(view.MemoryStatusSize(), 32u);
    if (services()) {
        EXPECT_GT(view.ScreenWidth(), 0u);
        EXPECT_GT(view.ScreenHeight(), 0u);
    }
    EXPECT_TRUE(FieldIsZero(view, p::DeviceInfoLayout::Reserved344));
    // Matching a part of the name covers both the shipped profile and its "core-" twin; the names
    // are then compared only if the device has its services.
    if (profile().find("quillon-arm-5") != std::string::npos && services()) {
        EXPECT_TRUE(view.PlatformName() == p::kQuillonPlatformName);
        EXPECT_TRUE(view.OemInfo() == u"NORVANE QUILLON QX-240");
    }
}

TEST_P(AgentOnDevice, ProcessListHoldsTheAgentWithItsDetailArea) {
    auto processes = Processes();
    ASSERT_FALSE(processes.empty());
    Bytes agent = AgentProcess();
    EXPECT_EQ(As<p::ProcessView>(agent).EntrySize(), 564u);
    if (!helperDeployed()) {
        // Filled with 0xFF before the helper call; the missing helper zeroes it.
        EXPECT_EQ(std::count(agent.begin() + p::kProcessDetailOffset, agent.end(), 0), 592);
        return;
    }
    // The helper's details: the kernel's process object and the main thread,
    // which the thread list knows.
    EXPECT_NE(As<p::ProcessView>(agent).KernelProcess(), 0u);
    // The id comes from the helper and the thread list from a separate request, so a match shows
    // that the two sources describe the same process.
    const uint32_t mainThread = As<p::ProcessView>(agent).MainThreadId();
    ASSERT_TRUE(client().Request(p::CMD_LIST_THREADS, As<p::ProcessView>(agent).ProcessId()));
    auto threads = client().ReceiveList(threadRecordSize(), p::kFirstWordZero);
    ASSERT_TRUE(threads);
    EXPECT_TRUE(std::any_of(threads->begin(), threads->end(), [&](const Bytes& thread) {
        return As<p::ThreadCommonView>(thread).ThreadId() == mainThread;
    }));
}

TEST_P(AgentOnDevice, ThreadListOfTheFlavourSize) {
    Bytes agent = AgentProcess();
    const uint32_t pid = As<p::ProcessView>(agent).ProcessId();
    ASSERT_TRUE(client().Request(p::CMD_LIST_THREADS, pid));
    auto threads = client().ReceiveList(threadRecordSize(), p::kFirstWordZero);
    ASSERT_TRUE(threads);
    ASSERT_FALSE(threads->empty());
    for (const Bytes& thread : *threads) {
        EXPECT_EQ(As<p::ThreadCommonView>(thread).EntrySize(), 36u);
        EXPECT_EQ(As<p::ThreadCommonView>(thread).OwnerProcessId(), pid);
    }
    // A process id of 0 and one that names no process: only the end record.
    for (uint32_t none : {0u, 0x7FFFFFF0u}) {
        // The list must still be closed when nothing matches; without an end record this read
        // would wait for bytes that do not come or take those of a later reply.
        ASSERT_TRUE(client().Request(p::CMD_LIST_THREADS, none));
        auto empty = client().ReceiveList(threadRecordSize(), p::kFirstWordZero);
        ASSERT_TRUE(empty);
        EXPECT_TRUE(empty->empty()) << none;
    }
}

TEST_P(AgentOnDevice, TheDevicesImagesSayItsOsVersion) {
    // The version columns of the process and module lists: every image of the
    // device's own programs and libraries carries the device's OS version in
    // its headers (low byte major, high byte minor).
    if (!helperDeployed())
        GTEST_SKIP() << "the image details are the helper's";
    const auto information = m_device->information();
    const uint32_t expected = information.osMajor | (information.osMinor << 8);
    size_t processes = 0, modules = 0;
    for (const Bytes& process : Processes()) {
        const auto view = As<p::ProcessView>(process);
        if (view.ExeFile() == u"kingletagent.exe")
            continue;
        const std::string name = protocol::Utf16ToUtf8(view.ExeFile().ToU16String());
        EXPECT_EQ(view.ImageOsVersion(), expected) << name;
        ++processes;
        ASSERT_TRUE(client().Request(p::CMD_LIST_MODULES, view.ProcessId()));
        auto list = client().ReceiveList(p::ModuleLayout::kSize, p::ModuleLayout::kEnd);
        ASSERT_TRUE(list);
        for (const Bytes& module : *list) {
            EXPECT_EQ(As<p::ModuleView>(module).OsVersion(), expected)
                << name << ": "
                << protocol::Utf16ToUtf8(As<p::ModuleView>(module).ModuleName().ToU16String());
            ++modules;
        }
    }
    EXPECT_GT(processes, 3u);
    EXPECT_GT(modules, 3u);
}

TEST_P(AgentOnDevice, ModulesAndTheProcessesThatUseThem) {
    const uint32_t pid = As<p::ProcessView>(AgentProcess()).ProcessId();
    ASSERT_TRUE(client().Request(p::CMD_LIST_MODULES, pid));
    auto modules = client().ReceiveList(p::ModuleLayout::kSize, p::ModuleLayout::kEnd);
    ASSERT_TRUE(modules);
    // 0 stands for "not found". The loop does not stop at the match, because the entry size of the
    // remaining records is checked too.
    uint32_t toolhelpId = 0;
    for (const Bytes& module : *modules) {
        EXPECT_EQ(As<p::ModuleView>(module).EntrySize(), 1076u);
        std::u16string name = As<p::ModuleView>(module).ModuleName().ToU16String();
        // Names may arrive in either case, so the letters A to Z are lowered before the
        // comparison: 'T' (0x54) + 32 gives 't' (0x74). Other characters stay as they are.
        std::transform(name.begin(), name.end(), name.begin(),
                       [](char16_t c) { return c >= u'A' && c <= u'Z' ? c + 32 : c; });
        if (name == u"toolhelp.dll") {
            toolhelpId = As<p::ModuleView>(module).ModuleId();
        }
    }
    ASSERT_NE(toolhelpId, 0u) << "the agent has tool-help loaded";
    // On OS 5 the helper finds the module that holds an address inside it.
    // (On the OS 4 profile it does not find tool-help yet: a helper matter.)
    if (helperDeployed() && m_device->information().osMajor >= 5) {
        // The search cannot miss: the id was taken from this same list and was found not to be 0,
        // so the result is dereferenced without a check.
        auto toolhelp = std::find_if(modules->begin(), modules->end(), [&](const Bytes& module) {
            return As<p::ModuleView>(module).ModuleId() == toolhelpId;
        });
        // An address 16 bytes into the module is sent instead of its base, so the answer depends
        // on a search by range and not on an equal base.
        ASSERT_TRUE(client().Request(p::CMD_GET_MODULE_NAME,
                                     As<p::ModuleView>(*toolhelp).LoadAddress() + 0x10));
        auto name = client().Receive(520);
        ASSERT_TRUE(name);
        std::u16string text = As<p::ModuleNameView>(*name).Name().ToU16String();
        std::transform(text.begin(), text.end(), text.begin(),
                       [](char16_t c) { return c >= u'A' && c <= u'Z' ? c + 32 : c; });
        EXPECT_EQ(text, u"toolhelp.dll");

        ASSERT_TRUE(client().Request(p::CMD_GET_MODULE_INFO,
                                     As<p::ModuleView>(*toolhelp).LoadAddress() + 0x10));
        auto info = client().Receive(560);
        ASSERT_TRUE(info);
        // The mask keeps the low 25 bits, the offset inside a 32 MB slot. A base of 0x0BF60000 and
        // its slot-relative form 0x01F60000 both give 0x01F60000 and so compare as equal.
        p::ModuleInfoView view(info->data());
        // The base comes from the helper as it gives it (at present slot
        // relative where tool-help's load address is absolute).
        EXPECT_EQ(view.BaseAddress() & 0x01FFFFFFu,
                  As<p::ModuleView>(*toolhelp).LoadAddress() & 0x01FFFFFFu);
        EXPECT_NE(view.ImageSize(), 0u);
        std::u16string file = view.FileName().ToU16String();
        std::transform(file.begin(), file.end(), file.begin(),
                       [](char16_t c) { return c >= u'A' && c <= u'Z' ? c + 32 : c; });
        EXPECT_EQ(file, u"toolhelp.dll") << "the name without its folder";
        if (services()) {
            EXPECT_NE(p::FileInfoView(view.File().data()).SizeLow(), 0u)
                << "the file's size from the object store";
        }
    }
    // The parameter is the module's id from the list above, not a process id. This part needs no
    // helper and runs on all the devices.
    ASSERT_TRUE(client().Request(p::CMD_LIST_MODULE_USERS, toolhelpId));
    auto users = client().ReceiveList(p::ModuleUserLayout::kSize, p::ModuleUserLayout::kEnd);
    ASSERT_TRUE(users);
    EXPECT_TRUE(std::any_of(users->begin(), users->end(), [&](const Bytes& user) {
        return As<p::ModuleUserView>(user).ProcessId() == pid;
    }));
}

TEST_P(AgentOnDevice, HandleAndHeapLists) {
    const uint32_t pid = As<p::ProcessView>(AgentProcess()).ProcessId();
    ASSERT_TRUE(client().Request(p::CMD_LIST_HANDLES, pid));
    auto handles = client().ReceiveList(p::HandleLayout::kSize, p::HandleLayout::kEnd);
    ASSERT_TRUE(handles);
    for (const Bytes& handle : *handles) {
        EXPECT_EQ(As<p::HandleView>(handle).RecordSize(), 1168u);
    }
    // Without the helper the list is empty but still properly closed, so the heap request below
    // finds the stream in step.
    if (!helperDeployed()) {
        EXPECT_TRUE(handles->empty());
    } else {
        EXPECT_FALSE(handles->empty()) << "the agent holds handles of its own";
    }
    ASSERT_TRUE(client().Request(p::CMD_LIST_HEAP_BLOCKS, pid));
    auto blocks = client().ReceiveList(p::HeapBlockLayout::kSize, p::HeapBlockLayout::kEnd);
    ASSERT_TRUE(blocks);
    ASSERT_FALSE(blocks->empty()) << "the agent's default heap has blocks";
    for (const Bytes& block : *blocks) {
        EXPECT_EQ(As<p::HeapBlockView>(block).EntrySize(), 36u);
        EXPECT_EQ(As<p::HeapBlockView>(block).ProcessId(), pid);
    }
}

TEST_P(AgentOnDevice, WindowsArriveDepthFirst) {
    if (!services())
        GTEST_SKIP() << "needs the device services";
    // A parameter of 0 selects no process, so the reply is the end record alone. The list of all
    // windows needs its own special value.
    ASSERT_TRUE(client().Request(p::CMD_LIST_WINDOWS, 0));
    auto none = client().ReceiveList(p::WindowLayout::kSize, p::WindowLayout::kEnd);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());

    ASSERT_TRUE(client().Request(p::CMD_LIST_WINDOWS, p::kAllProcessesWindows));
    auto windows = client().ReceiveList(p::WindowLayout::kSize, p::WindowLayout::kEnd);
    ASSERT_TRUE(windows);
    ASSERT_FALSE(windows->empty());
    // Depth first: each window's parent is the nearest earlier window one
    // level up, and a top-level window starts a new tree.
    std::vector<uint32_t> ancestors;
    for (const Bytes& window : *windows) {
        p::WindowView view(window.data());
        EXPECT_EQ(view.RecordSize(), 1152u);
        EXPECT_NE(view.Status() & p::kWindowUnicode, 0u);
        // For windows of the levels 0, 1, 1, 0 the list holds nothing, then the first window
        // twice, then nothing again: shortening it to the window's level leaves the parent last.
        // The check before the shortening matters, since a jump from level 0 to 2 would otherwise
        // lengthen the list with a made-up handle 0.
        const auto level = static_cast<std::size_t>(view.TreeLevel());
        ASSERT_LE(level, ancestors.size());
        ancestors.resize(level);
        EXPECT_EQ(view.IsTopLevel(), level == 0 ? 1u : 0u);
        EXPECT_EQ(view.ParentWindow(), level == 0 ? 0u : ancestors.back());
        ancestors.push_back(view.WindowHandle());
    }
    // The lists of the processes one by one share out the list of them all.
    std::size_t perProcess = 0;
    // The sum can match only while no window is created or destroyed between the first list and
    // these, so nothing here may open or close one.
    for (const Bytes& process : Processes()) {
        ASSERT_TRUE(client().Request(p::CMD_LIST_WINDOWS, As<p::ProcessView>(process).ProcessId()));
        auto own = client().ReceiveList(p::WindowLayout::kSize, p::WindowLayout::kEnd);
        ASSERT_TRUE(own);
        perProcess += own->size();
    }
    EXPECT_EQ(perProcess, windows->size());
}

TEST_P(AgentOnDevice, MemoryMapCoversTheSlotAndEndsWithItsMarker) {
    // Counted over all processes, because a single process need not have a heap with this
    // description.
    std::size_t defaultHeaps = 0;
    for (const Bytes& process : Processes()) {
        const uint32_t pid = As<p::ProcessView>(process).ProcessId();
        const uint32_t slotBase = As<p::ProcessView>(process).MemoryBase();
        SCOPED_TRACE(std::string("process ") + std::to_string(pid));
        auto records = MemoryMap(pid);
        ASSERT_FALSE(records.empty());
        EXPECT_EQ(Region(records.front()).AllocationBase(), slotBase)
            << "the map starts at the slot's base";
        uint32_t blocksExpected = 0;
        // Held in 64 bits so that adding a region's size cannot wrap round. It is the address
        // where the next allocation has to start.
        uint64_t covered = slotBase; // allocations follow each other without a gap
        for (const Bytes& record : records) {
            const uint32_t base = Region(record).AllocationBase();
            EXPECT_EQ(As<p::MemoryView>(record).PageCount(), 0u);
            // An allocation that announces two blocks is followed by two records with bit 0 set.
            // Each one uses up one of the expected blocks, and a further one would belong to no
            // allocation.
            if (base & 1) {
                ASSERT_GT(blocksExpected, 0u) << "a block record outside an allocation";
                --blocksExpected;
                continue;
            }
            EXPECT_EQ(blocksExpected, 0u) << "an allocation lacks block records";
            // Compared before the size is added. If an allocation at 0x04000000 is 0x10000 long,
            // the next one must start at 0x04010000.
            EXPECT_EQ(base, covered) << "a gap in the map";
            covered = uint64_t{base} + Region(record).RegionSize();
            blocksExpected = Region(record).BlockCount();
            if (As<p::MemoryView>(record).Description() ==
                u"Default Heap - " + As<p::ProcessView>(process).ExeFile().ToU16String()) {
                ++defaultHeaps;
            }
            // A free region has no pages to describe, so no block records may follow it.
            if (Region(record).RegionType() == p::kMemFree) {
                EXPECT_EQ(blocksExpected, 0u);
            }
        }
        // A slot is 0x02000000 bytes, or 32 MB: one that starts at 0x04000000 has to be covered up
        // to 0x06000000.
        EXPECT_EQ(covered, uint64_t{slotBase} + 0x02000000u) << "the map ends at the slot's end";
    }
    EXPECT_GT(defaultHeaps, 0u) << "default heaps are named after their process";
}

TEST_P(AgentOnDevice, WholeAddressSpaceMapRunsToTheTop) {
    auto records = MemoryMap(p::kMapWholeAddressSpace);
    ASSERT_FALSE(records.empty());
    uint32_t last = 0;
    bool ascending = true;
    // A region at the very top needs the 64 bits: 0xF0000000 + 0x10000000 is 0x100000000, which
    // would be 0 in 32 bits and fail the comparison below.
    uint64_t end = 0;
    for (const Bytes& record : records) {
        const uint32_t base = Region(record).AllocationBase();
        if (base & 1)
            continue;
        // Block records were passed over above, as their flagged bases would not fit the order.
        // After the loop, end belongs to the last allocation of the map.
        ascending = ascending && base >= last;
        last = base;
        end = uint64_t{base} + Region(record).RegionSize();
    }
    EXPECT_TRUE(ascending);
    EXPECT_GE(end, 0x80000000u) << "the walk reaches kernel space";
    EXPECT_TRUE(StillServing());
}

TEST_P(AgentOnDevice, RegionQueryInBothForms) {
    auto records = MemoryMap(As<p::ProcessView>(AgentProcess()).ProcessId());
    // Bit 0 is tested first, because in a block record the same bytes are not a region type.
    auto freeRegion = std::find_if(records.begin(), records.end(), [](const Bytes& r) {
        return (Region(r).AllocationBase() & 1) == 0 && Region(r).RegionType() == p::kMemFree;
    });
    ASSERT_NE(freeRegion, records.end());
    const uint32_t freeBase = Region(*freeRegion).AllocationBase();
    ASSERT_TRUE(client().Request(p::CMD_QUERY_REGION, freeBase));
    auto summary = client().Receive(28);
    // Bit 0 of the address chooses the form of the answer, as it does in the map: the plain base
    // asks for the summary, the base with the bit set for the block.
    ASSERT_TRUE(client().Request(p::CMD_QUERY_REGION, freeBase | 1));
    auto block = client().Receive(28);
    ASSERT_TRUE(summary && block);
    EXPECT_EQ(As<p::RegionSummaryView>(*summary).RegionType(), p::kMemFree);
    EXPECT_EQ(As<p::RegionBlockView>(*block).BlockType(), p::kMemFree);
    // A free region has no block to report, so its base and size are zero while the type still
    // says that it is free.
    EXPECT_EQ(As<p::RegionBlockView>(*block).BlockBase(), 0u);
    EXPECT_EQ(As<p::RegionBlockView>(*block).BlockSize(), 0u);

    auto committed = std::find_if(records.begin(), records.end(), [](const Bytes& r) {
        return (Region(r).AllocationBase() & 1) == 0 && Region(r).RegionType() != p::kMemFree &&
               Region(r).BlockCount() != 0;
    });
    ASSERT_NE(committed, records.end());
    // The map's record is used as the expected answer. Its first 28 bytes are the region part, so
    // they can be compared directly with the reply.
    ASSERT_TRUE(client().Request(p::CMD_QUERY_REGION, Region(*committed).AllocationBase()));
    auto again = client().Receive(28);
    ASSERT_TRUE(again);
    EXPECT_TRUE(std::equal(again->begin(), again->end(), committed->begin()))
        << "the query and the map agree";
}

TEST_P(AgentOnDevice, MemoryReadsAnnounceOnlyWhatTheRegionHolds) {
    auto records = MemoryMap(As<p::ProcessView>(AgentProcess()).ProcessId());
    // A committed, readable block: asking for 64 KB more than it holds gets
    // exactly the block.
    auto readable = std::find_if(records.begin(), records.end(), [](const Bytes& r) {
        return (Block(r).BlockBase() & 1) && Block(r).BlockType() != 0x2000 &&
               (Block(r).Protect() & 0x66) != 0;
    });
    ASSERT_NE(readable, records.end());
    // Bit 0 only marks the record as a block, so it is cleared to get the real address.
    const uint32_t base = Block(*readable).BlockBase() & ~1u;
    const uint32_t size = Block(*readable).BlockSize();
    Bytes request;
    AppendU32(request, base);
    // For a block of 0x1000 bytes the request asks for 0x11000, and the count announced has to be
    // 0x1000. The agent must cut the length before it sends the count, since the reply has no way
    // to report a shortfall later.
    AppendU32(request, size + 0x10000);
    ASSERT_TRUE(client().Request(p::CMD_READ_MEMORY, 0, request));
    auto bytes = client().ReceiveCounted();
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->size(), size);

    // A reserved block cannot be read: count 0, and the session goes on.
    auto reserved = std::find_if(records.begin(), records.end(), [](const Bytes& r) {
        return (Block(r).BlockBase() & 1) && Block(r).BlockType() == 0x2000;
    });
    // A map without a reserved block is acceptable, and then this part is left out.
    if (reserved != records.end()) {
        Bytes none;
        AppendU32(none, Block(*reserved).BlockBase() & ~1u);
        AppendU32(none, 16);
        ASSERT_TRUE(client().Request(p::CMD_READ_MEMORY, 0, none));
        EXPECT_EQ(client().ReceiveU32(), 0u);
    }
    EXPECT_TRUE(StillServing());
}

TEST_P(AgentOnDevice, PhysicalPagesAndPhysicalReadsInPieces) {
    auto records = MemoryMap(As<p::ProcessView>(AgentProcess()).ProcessId());
    auto committed = std::find_if(records.begin(), records.end(), [](const Bytes& r) {
        return (Block(r).BlockBase() & 1) && Block(r).BlockType() != 0x2000 &&
               Block(r).BlockType() != p::kMemFree;
    });
    // A committed block is needed so that there is a physical page behind the address.
    ASSERT_NE(committed, records.end());
    Bytes count;
    // The payload is the length in bytes. 0x1000 bytes are one page, so one 32-bit address is
    // expected in the reply.
    AppendU32(count, 0x1000);
    ASSERT_TRUE(
        client().Request(p::CMD_GET_PHYSICAL_PAGES, Block(*committed).BlockBase() & ~1u, count));
    auto pages = client().ReceiveCounted(4);
    ASSERT_TRUE(pages);
    ASSERT_EQ(pages->size(), 4u);
    // This address belongs to memory that is in use, so the physical reads below have something
    // real to read.
    const uint32_t physical = U32At(*pages, 0);

    // 70,000 bytes: the piece size, then one full piece and the rest.
    Bytes size;
    AppendU32(size, 70000);
    ASSERT_TRUE(client().Request(p::CMD_READ_PHYSICAL, physical, size));
    // The reply opens with the size of a piece, not with the total. The client knows the total
    // from its own request and splits it: 65536 bytes, then 70000 - 65536 = 4464, with no further
    // count in between.
    ASSERT_EQ(client().ReceiveU32(), 65536u);
    ASSERT_TRUE(client().Receive(65536));
    ASSERT_TRUE(client().Receive(70000 - 65536));

    Bytes zero;
    AppendU32(zero, 0);
    ASSERT_TRUE(client().Request(p::CMD_READ_PHYSICAL, physical, zero));
    // Asking for nothing gives a piece size of 0 and no data, so the client must not wait for
    // more.
    EXPECT_EQ(client().ReceiveU32(), 0u);
    EXPECT_TRUE(StillServing());
}

TEST_P(AgentOnDevice, FileInformationAndSearchPaths) {
    if (!services())
        GTEST_SKIP() << "needs the device services";
    // The host's copy of the agent for this flavour. Its size is compared with the size that the
    // device reports for the deployed file.
    const auto agentFile = std::filesystem::path(KINGLET_TEST_BIN_DIR) / "arch" /
                           m_device->flavour() / "kingletagent.exe";
    Bytes path;
    AppendText(path, u"\\kingletagent.exe");
    ASSERT_TRUE(client().Request(p::CMD_GET_FILE_INFO, 0, path));
    auto info = client().Receive(32);
    ASSERT_TRUE(info);
    EXPECT_EQ(As<p::FileInfoView>(*info).SizeLow(), std::filesystem::file_size(agentFile));
    Bytes missing;
    AppendText(missing, u"\\no such file");
    ASSERT_TRUE(client().Request(p::CMD_GET_FILE_INFO, 0, missing));
    EXPECT_EQ(client().Receive(32), Zeros(32));

    struct Search {
        uint32_t flags;
        std::u16string pattern;
        std::u16string folder;
        std::u16string expected;
    };
    const Search searches[] = {
        {p::kFindNames, u"kingletagent.exe", u"\\", u"\\kingletagent.exe"},
        {p::kFindNames, u"toolhelp.dll", u"\\windows", u"\\windows\\toolhelp.dll"},
        {p::kFindNames | p::kFindRecursive, u"toolhelp.dll", u"\\", u"\\windows\\toolhelp.dll"},
        {p::kFindFolders, u"windows", u"\\", u"\\windows"},
    };
    for (const Search& search : searches) {
        Bytes request;
        // The payload is two texts in a fixed order, the pattern and then the start folder. The
        // NUL unit that AppendText adds is what separates them.
        AppendText(request, search.pattern);
        AppendText(request, search.folder);
        ASSERT_TRUE(client().Request(p::CMD_FIND_FILES, search.flags, request));
        auto found = client().ReceiveList(p::FindLayout::kSize, p::FindLayout::kEnd);
        ASSERT_TRUE(found);
        std::vector<std::u16string> paths;
        for (const Bytes& entry : *found) {
            paths.push_back(As<p::FindView>(entry).FullPath().ToU16String());
        }
        // Only the paths found are lowered, so the expected paths in the table must be written in
        // lower case.
        auto lower = [](std::u16string text) {
            for (char16_t& c : text)
                c = (c >= u'A' && c <= u'Z') ? c + 32 : c;
            return text;
        };
        // One match is enough, because a search may rightly find more than the expected entry.
        EXPECT_TRUE(
            std::any_of(paths.begin(), paths.end(),
                        [&](const std::u16string& p) { return lower(p) == search.expected; }))
            << "flags " << search.flags;
    }
    // Device names come as the search gives them, without a folder.
    if (profile().find("quillon") != std::string::npos) {
        Bytes devices;
        AppendText(devices, u"*");
        AppendText(devices, u"\\");
        ASSERT_TRUE(client().Request(p::CMD_FIND_FILES, p::kFindDeviceNames, devices));
        // This uses the same record and end marker as the file search, although the entries are
        // device names.
        auto names = client().ReceiveList(p::FindLayout::kSize, p::FindLayout::kEnd);
        ASSERT_TRUE(names);
        EXPECT_TRUE(std::any_of(names->begin(), names->end(), [](const Bytes& entry) {
            return As<p::FindView>(entry).FullPath().ToU16String() == u"PWR1:";
        }));
    }

    // A start folder longer than the search's path buffer: only the end record.
    Bytes tooLong;
    AppendText(tooLong, u"*.*");
    // The folder has 301 units with its backslash, longer than the search can take. It must be
    // refused with an empty list and not cut short.
    AppendText(tooLong, u"\\" + std::u16string(300, u'f'));
    ASSERT_TRUE(client().Request(p::CMD_FIND_FILES, p::kFindNames | p::kFindRecursive, tooLong));
    auto none = client().ReceiveList(p::FindLayout::kSize, p::FindLayout::kEnd);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());

    // An empty pattern gets no reply at all: the next request is served.
    Bytes empty;
    // An empty text is still a NUL unit of two zero bytes, so the request has a payload and the
    // pattern in it is empty. Waiting for a list here would block, as not even an end record is
    // sent.
    AppendText(empty, u"");
    AppendText(empty, u"\\");
    ASSERT_TRUE(client().Request(p::CMD_FIND_FILES, p::kFindNames, empty));
    EXPECT_TRUE(StillServing());
}

TEST_P(AgentOnDevice, RegistryImportThenExportRoundTrip) {
    if (!services())
        GTEST_SKIP() << "needs the device services";
    const std::string text =
        "[HKEY_CURRENT_USER\\KingletAgentTest]\r\n"
        "\"Text\" = \"hello\"\r\n"
        "\"Number\" = dword:1A\r\n"
        "\"Bytes22\" = hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15\r\n"
        "\"Bytes23\" = hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,16\r\n"
        "[hkey_current_user\\KingletAgentTest\\Child]\r\n"
        "\"Cut\" = \"semi;colon\"\r\n"
        "\"Kept\" = dword:7\r\n";
    ASSERT_TRUE(client().Request(p::CMD_IMPORT_REGISTRY, static_cast<uint32_t>(text.size())));
    ASSERT_TRUE(client().SendRaw({reinterpret_cast<const uint8_t*>(text.data()), text.size()}));

    Bytes key;
    AppendText(key, u"");
    ASSERT_TRUE(client().Request(p::CMD_EXPORT_REGISTRY, p::kHkeyCurrentUser, key));
    std::vector<uint32_t> sizes;
    auto exported = client().ReceiveChunks(&sizes);
    ASSERT_TRUE(exported);
    for (std::size_t i = 0; i + 2 < sizes.size(); ++i) {
        EXPECT_EQ(sizes[i], 4096u);
    }
    std::u16string out = TextOf(*exported);
    EXPECT_EQ(out.rfind(u"[HKEY_CURRENT_USER]\r\n", 0), 0u);
    const std::u16string expected = u"\r\n[HKEY_CURRENT_USER\\KingletAgentTest]\r\n";
    ASSERT_NE(out.find(expected), std::u16string::npos) << "the imported key is exported";
    EXPECT_NE(out.find(u"\"Text\" = \"hello\"\r\n"), std::u16string::npos);
    EXPECT_NE(out.find(u"\"Number\" = dword:0000001a\r\n"), std::u16string::npos);
    EXPECT_NE(out.find(u"\"Bytes22\" = hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,"
                       u"10,11,12,13,14,15,\r\n"),
              std::u16string::npos);
    EXPECT_NE(out.find(u"\"Bytes23\" = hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,"
                       u"10,11,12,13,14,15,\\\r\n16,\r\n"),
              std::u16string::npos);
    EXPECT_NE(
        out.find(
            u"\r\n[HKEY_CURRENT_USER\\KingletAgentTest\\Child]\r\n\"Kept\" = dword:00000007\r\n"),
        std::u16string::npos);
    EXPECT_EQ(out.find(u"\"Cut\""), std::u16string::npos);

    // The starting key's own values follow its line, before its subkeys.
    Bytes start;
    AppendText(start, u"KingletAgentTest");
    ASSERT_TRUE(client().Request(p::CMD_EXPORT_REGISTRY, p::kHkeyCurrentUser, start));
    auto startText = client().ReceiveChunks();
    ASSERT_TRUE(startText);
    const std::u16string own = TextOf(*startText);
    EXPECT_EQ(own.rfind(u"[HKEY_CURRENT_USER\\KingletAgentTest]\r\n\"", 0), 0u);
    const size_t child = own.find(u"\r\n[HKEY_CURRENT_USER\\KingletAgentTest\\Child]\r\n");
    ASSERT_NE(child, std::u16string::npos);
    for (const char16_t* line : {u"\"Text\" = \"hello\"\r\n", u"\"Number\" = dword:0000001a\r\n"}) {
        EXPECT_LT(own.find(line), child);
    }

    // A key that does not open: the starting line, then the error text.
    Bytes missing;
    AppendText(missing, u"NoSuchKey\\Deeper");
    ASSERT_TRUE(client().Request(p::CMD_EXPORT_REGISTRY, p::kHkeyLocalMachine, missing));
    auto missingText = client().ReceiveChunks();
    ASSERT_TRUE(missingText);
    EXPECT_EQ(TextOf(*missingText), u"[HKEY_LOCAL_MACHINE\\NoSuchKey\\Deeper]\r\n\r\nError\r\n");

    // An unknown root gets only the closing count, and the session ends.
    ASSERT_TRUE(client().Request(p::CMD_EXPORT_REGISTRY, 0x80000004, key));
    EXPECT_EQ(client().ReceiveU32(), 0u);
    EXPECT_TRUE(SessionEnded());
}

TEST_P(AgentOnDevice, PartnershipKeepsAnExistingId) {
    if (!services())
        GTEST_SKIP() << "needs the device services";
    Bytes name;
    AppendText(name, u"KINGLETPC");
    // Neither this request nor the flush has a reply. The export that follows sees their effect
    // because the agent serves the requests of a stream in order.
    ASSERT_TRUE(client().Request(p::CMD_SET_PARTNER, 0, name));
    ASSERT_TRUE(client().Request(p::CMD_FLUSH_REGISTRY, 0));
    Bytes key;
    AppendText(key, u"Software\\Microsoft\\Windows CE Services");
    auto exportPartners = [&] {
        EXPECT_TRUE(client().Request(p::CMD_EXPORT_REGISTRY, p::kHkeyLocalMachine, key));
        auto text = client().ReceiveChunks();
        // A failed export gives an empty text, in which the searches below find nothing.
        return text ? TextOf(*text) : std::u16string();
    };
    std::u16string first = exportPartners();
    EXPECT_NE(first.find(u"\"PName\" = \"KINGLETPC\"\r\n"), std::u16string::npos);
    std::size_t id = first.find(u"\"PId\" = dword:");
    ASSERT_NE(id, std::u16string::npos);
    // The id cannot be predicted, so the line is cut out as it stands, without its line end, and
    // looked for again after the second request.
    std::u16string idLine = first.substr(id, first.find(u"\r\n", id) - id);
    ASSERT_TRUE(client().Request(p::CMD_SET_PARTNER, 0, name));
    EXPECT_NE(exportPartners().find(idLine), std::u16string::npos) << "the id stays";
    // Without a payload the session ends.
    ASSERT_TRUE(client().Request(p::CMD_SET_PARTNER, 0));
    EXPECT_TRUE(SessionEnded());
}

TEST_P(AgentOnDevice, ScreenCaptureIsABitmapFile) {
    if (!services())
        GTEST_SKIP() << "needs the device services";
    ASSERT_TRUE(client().Request(p::CMD_CAPTURE_SCREEN, 0));
    auto file = client().ReceiveCounted();
    ASSERT_TRUE(file);
    // 54 bytes are the 14 of the bitmap's file header and the 40 of its information header. The
    // fields below are read at fixed offsets inside them.
    ASSERT_GE(file->size(), 54u);
    EXPECT_EQ((*file)[0], 'B');
    EXPECT_EQ((*file)[1], 'M');
    EXPECT_EQ(U32At(*file, 2), file->size());
    // The depth is a 16-bit field and is put together from its two bytes; U32At would take in the
    // field after it.
    const uint32_t bitsPerPixel = (*file)[28] | ((*file)[29] << 8);
    const uint32_t width = U32At(*file, 18);
    const uint32_t height = U32At(*file, 22);
    // The colour table has four bytes per entry. With 256 entries the pixels start at 54 + 1024 =
    // 1078, with 16 at 54 + 64 = 118.
    const uint32_t entries = bitsPerPixel == 8 ? 256 : 16;
    EXPECT_EQ(U32At(*file, 10), 54 + 4 * entries);
    // At 240 by 320 and 8 bits this gives 1078 + 76800 = 77878 bytes. The sum has no room for row
    // padding, so it holds for widths whose rows fill whole 32-bit words.
    EXPECT_EQ(file->size(), 54 + 4 * entries + bitsPerPixel * width * height / 8);
}

TEST_P(AgentOnDevice, NetworkInformationIsTwoCountedBlocks) {
    ASSERT_TRUE(client().Request(p::CMD_GET_NETWORK_INFO, 0));
    // Both blocks are read before anything is checked, so that a surprise in the first does not
    // leave the second in the stream.
    auto adapters = client().ReceiveCounted();
    auto parameters = client().ReceiveCounted();
    ASSERT_TRUE(adapters && parameters);
    // The adapters come as records of 640 bytes. A device without adapters sends 0 bytes, which
    // passes as well.
    EXPECT_EQ(adapters->size() % 640, 0u);
    // The parameters block holds at least the platform's 584 bytes; the agent
    // passes on whatever size the IP helper reports.
    EXPECT_TRUE(parameters->empty() || parameters->size() >= 584u) << parameters->size();
    EXPECT_TRUE(StillServing());
}

TEST_P(AgentOnDevice, CallStacksOfEveryThreadArriveCounted) {
    // Every thread of every process: at most the frames asked for, each 28
    // bytes, and the stream stays in step.
    std::size_t withFrames = 0;
    for (const Bytes& process : Processes()) {
        ASSERT_TRUE(client().Request(p::CMD_LIST_THREADS, As<p::ProcessView>(process).ProcessId()));
        auto threads = client().ReceiveList(threadRecordSize(), p::kFirstWordZero);
        ASSERT_TRUE(threads);
        for (const Bytes& thread : *threads) {
            // A thread may have ended since the list was taken. An id that no longer names a
            // thread gives a count of 0, so that does no harm here.
            ASSERT_TRUE(client().Request(p::CMD_GET_CALL_STACK,
                                         As<p::ThreadCommonView>(thread).ThreadId(),
                                         Bytes{8, 0, 0, 0}));
            auto count = client().ReceiveU32();
            ASSERT_TRUE(count);
            ASSERT_LE(*count, 8u);
            // The frames are not examined but have to be read, or the next count would be taken
            // from the middle of them. With a count of 0 this reads nothing and succeeds.
            ASSERT_TRUE(client().Receive(*count * 28));
            withFrames += *count != 0 ? 1 : 0;
        }
    }
    if (!helperDeployed()) {
        EXPECT_EQ(withFrames, 0u) << "without the helper no thread can be opened";
    }
    EXPECT_TRUE(StillServing());
}

TEST_P(AgentOnDevice, CallStacksEqualTheChainsTheThreadsRan) {
    // Where the test sees the device's threads run their code: every thread
    // with a chain gives, through the agent, exactly the frames it ran.
    if (!helperDeployed())
        GTEST_SKIP() << "the call stacks are the helper's";
    std::size_t compared = 0;
    for (const Bytes& process : Processes()) {
        const auto view = As<p::ProcessView>(process);
        ASSERT_TRUE(client().Request(p::CMD_LIST_THREADS, view.ProcessId()));
        auto threads = client().ReceiveList(threadRecordSize(), p::kFirstWordZero);
        ASSERT_TRUE(threads);
        for (const Bytes& thread : *threads) {
            const uint32_t threadId = As<p::ThreadCommonView>(thread).ThreadId();
            const auto* executed = m_device->ExecutedStack(threadId);
            if (executed == nullptr)
                continue;
            ASSERT_TRUE(client().Request(p::CMD_GET_CALL_STACK, threadId, Bytes{64, 0, 0, 0}));
            auto count = client().ReceiveU32();
            ASSERT_TRUE(count);
            auto frames = client().Receive(*count * p::CallFrameLayout::kSize);
            ASSERT_TRUE(frames);
            std::vector<uint32_t> returned;
            for (uint32_t i = 0; i < *count; ++i)
                returned.push_back(p::CallFrameView(frames->data() + i * p::CallFrameLayout::kSize)
                                       .ReturnAddress());
            EXPECT_EQ(returned, *executed)
                << protocol::Utf16ToUtf8(view.ExeFile().ToU16String()) << " thread " << threadId;
            EXPECT_GE(returned.size(), 3u);
            ++compared;
        }
    }
    // The devices' threads run their code: on OS 5 the platform's walk
    // answers, on OS 4 the helper's own.
    if (profile().rfind("core-", 0) == 0) {
        EXPECT_GT(compared, 20u) << "the device's threads ran their code";
    } else {
        GTEST_SKIP() << "the device's runs are not seen from the test";
    }
}

TEST_P(AgentOnDevice, ModuleQueriesAndDebugZones) {
    Bytes agent = AgentProcess();
    // Address 0: an empty name and a zero record.
    ASSERT_TRUE(client().Request(p::CMD_GET_MODULE_NAME, 0));
    EXPECT_EQ(client().Receive(520), Zeros(520));
    ASSERT_TRUE(client().Request(p::CMD_GET_MODULE_INFO, 0));
    EXPECT_EQ(client().Receive(560), Zeros(560));

    // Debug zones of the agent itself (it declares none): a failed query
    // record; a set writes nothing back.
    Bytes query;
    // The payload is a process id and then a word that is either the query value or a new mask.
    AppendU32(query, As<p::ProcessView>(agent).ProcessId());
    AppendU32(query, p::kDebugZoneQuery);
    ASSERT_TRUE(client().Request(p::CMD_DEBUG_ZONES, p::kDebugZonesByProcess, query));
    auto zones = client().Receive(1092);
    ASSERT_TRUE(zones);
    EXPECT_TRUE(FieldIsZero(As<p::DebugZoneView>(*zones), p::DebugZoneLayout::ModuleName));
    // A failed query has no separate status: the name stays empty and the mask field carries the
    // error.
    EXPECT_NE(As<p::DebugZoneView>(*zones).ZoneMask(), 0u) << "the error code";
    // A module that declares zones (the helper tells which): its descriptor,
    // named after the module.
    if (helperDeployed() && services()) {
        // Keeps a copy of the first match, as the module lists are gone after their turn of the
        // loop. All lists are still read to their end to keep the stream in step.
        std::optional<Bytes> zoned;
        for (const Bytes& process : Processes()) {
            ASSERT_TRUE(
                client().Request(p::CMD_LIST_MODULES, As<p::ProcessView>(process).ProcessId()));
            auto modules = client().ReceiveList(p::ModuleLayout::kSize, p::ModuleLayout::kEnd);
            ASSERT_TRUE(modules);
            for (const Bytes& module : *modules) {
                if (!zoned && As<p::ModuleView>(module).HasDebugZones() == 1)
                    zoned = module;
            }
        }
        EXPECT_TRUE(zoned.has_value()) << "a module with debug zones";
        if (zoned) {
            Bytes byModule;
            // In this form the first word is the module's handle instead of a process id.
            AppendU32(byModule, As<p::ModuleView>(*zoned).ModuleHandle());
            AppendU32(byModule, p::kDebugZoneQuery);
            ASSERT_TRUE(client().Request(p::CMD_DEBUG_ZONES, p::kDebugZonesByModule, byModule));
            auto descriptor = client().Receive(1092);
            ASSERT_TRUE(descriptor);
            EXPECT_FALSE(As<p::DebugZoneView>(*descriptor).ModuleName().empty())
                << "a named descriptor";
        }
    }
    Bytes set;
    AppendU32(set, As<p::ProcessView>(agent).ProcessId());
    // A value other than the query value makes this a set request. It has no reply, so the check
    // that follows must read the system information directly.
    AppendU32(set, 3);
    ASSERT_TRUE(client().Request(p::CMD_DEBUG_ZONES, p::kDebugZonesByProcess, set));
    EXPECT_TRUE(StillServing());
}

TEST_P(AgentOnDevice, ActionsWithoutReplyKeepTheSessionInStep) {
    Bytes agent = AgentProcess();
    const uint32_t pid = As<p::ProcessView>(agent).ProcessId();
    Bytes program;
    // The payload is two texts, and the second is empty here. Both need their NUL unit for the
    // agent to find where they end.
    AppendText(program, u"\\windows\\no-such-program.exe");
    AppendText(program, u"");
    ASSERT_TRUE(client().Request(p::CMD_CREATE_PROCESS, 0, program));
    EXPECT_EQ(client().ReceiveU32(), 2u) << "file not found";

    Bytes priority;
    AppendU32(priority, 200);
    Bytes message;
    AppendU32(message, 0x0010);
    AppendU32(message, 0);
    AppendU32(message, 0);
    Bytes unload;
    AppendU32(unload, pid);
    AppendU32(unload, 0);
    Bytes handle;
    AppendU32(handle, 0x12345678);
    // None of these requests has a reply, so nothing is read until the check after them. The id
    // 0x7FFFFFF0 names no thread or process, which exercises the failure paths without stopping
    // anything on the shared device.
    ASSERT_TRUE(client().Request(p::CMD_COMPACT_HEAPS, pid));
    ASSERT_TRUE(client().Request(p::CMD_COMPACT_HEAPS, 0));
    ASSERT_TRUE(client().Request(p::CMD_SUSPEND_THREAD, 0x7FFFFFF0));
    ASSERT_TRUE(client().Request(p::CMD_RESUME_THREAD, 0x7FFFFFF0));
    ASSERT_TRUE(client().Request(p::CMD_SET_THREAD_PRIORITY, 0x7FFFFFF0, priority));
    ASSERT_TRUE(client().Request(p::CMD_TERMINATE_THREAD, 0x7FFFFFF0));
    ASSERT_TRUE(client().Request(p::CMD_TERMINATE_PROCESS, 0x7FFFFFF0));
    ASSERT_TRUE(client().Request(p::CMD_BRING_WINDOW_TO_TOP, 0));
    ASSERT_TRUE(client().Request(p::CMD_POST_MESSAGE, 0, message));
    ASSERT_TRUE(client().Request(p::CMD_SEND_MESSAGE, 0, message));
    ASSERT_TRUE(client().Request(p::CMD_UNLOAD_MODULE, 0, unload));
    ASSERT_TRUE(client().Request(p::CMD_DRIVER_CONTROL, p::kDriverDeactivate, handle));
    ASSERT_TRUE(client().Request(p::CMD_DEVICE_CONTROL, 0x00070001));
    EXPECT_TRUE(StillServing());

    ASSERT_TRUE(client().Request(p::CMD_DEVICE_VARIABLES, p::kVariablesRead));
    EXPECT_TRUE(client().Receive(320).has_value());
    ASSERT_TRUE(client().Request(p::CMD_GET_CALL_STACK, 0x7FFFFFF0, Zeros(4)));
    // A frame limit of 0 and an unknown thread together still give one count, so the client can
    // read this reply like any other.
    EXPECT_EQ(client().ReceiveU32(), 0u);
}

TEST_P(AgentOnDevice, InputSimulationEndsWithARecordOfAnotherType) {
    const uint32_t pid = As<p::ProcessView>(AgentProcess()).ProcessId();
    // Takes the priority of the first thread listed for the agent. If the list fails or is empty
    // the result is -1, which cannot be mistaken for the 145 expected below.
    auto agentPriority = [&] {
        EXPECT_TRUE(client().Request(p::CMD_LIST_THREADS, pid));
        auto threads = client().ReceiveList(threadRecordSize(), p::kFirstWordZero);
        return threads && !threads->empty()
                   ? As<p::ThreadCommonView>(threads->front()).BasePriority()
                   : -1;
    };
    const int32_t before = agentPriority();
    EXPECT_EQ(before, 145) << "the agent runs at 145";
    // After this request the agent reads bare records of 28 bytes without headers, until one has a
    // type that is neither mouse nor key.
    ASSERT_TRUE(client().Request(p::CMD_SIMULATE_INPUT, 0));
    Bytes events;
    Bytes mouse(28, 0); // type 0: a mouse move of (0, 0)
    Bytes key(28, 0);
    // The type is in the first word and the key code at offset 4. The values are below 256, so
    // setting the low byte is enough.
    key[0] = 1;
    key[4] = 0x41;
    // The closing record has the full 28 bytes as well. A shorter one would leave the agent
    // waiting and let it swallow the start of the next request.
    Bytes end(28, 0);
    end[0] = 100;
    for (const Bytes* event : {&mouse, &key, &end}) {
        events.insert(events.end(), event->begin(), event->end());
    }
    ASSERT_TRUE(client().SendRaw(events));
    EXPECT_TRUE(StillServing()) << "the next 12 bytes are a request header again";
    EXPECT_EQ(agentPriority(), before) << "the priority is back after the mode";
}

TEST_P(AgentOnDevice, SessionEndingCommands) {
    struct Ending {
        const char* what;
        uint32_t command;
        uint32_t param;
    };
    const Ending endings[] = {
        {"own process", p::CMD_TERMINATE_PROCESS, 0}, // param filled below
        {"unknown image kind", p::CMD_UPGRADE_IMAGE, 7},
        {"end of session", p::CMD_END_SESSION, 0},
        {"group 11", 0x000B0001, 0},
    };
    for (const Ending& ending : endings) {
        std::string error;
        // Each entry ends its session, so each gets a new agent; the one started by SetUp is
        // replaced before it is used.
        ASSERT_TRUE(m_device->StartAgent(&error)) << error;
        uint32_t param = ending.param;
        if (ending.command == p::CMD_TERMINATE_PROCESS) {
            // The id belongs to the agent just started, so it cannot be known when the table is
            // written.
            param = As<p::ProcessView>(AgentProcess()).ProcessId();
        }
        ASSERT_TRUE(client().Request(ending.command, param)) << ending.what;
        EXPECT_TRUE(SessionEnded()) << ending.what;
    }
}

TEST_P(AgentOnDevice, AClosedStreamEndsTheAgentEvenDuringInputSimulation) {
    ASSERT_TRUE(client().Request(p::CMD_SIMULATE_INPUT, 0));
    // A zero record is a harmless mouse move, which keeps the mode going. The agent is then
    // waiting for another record when the stream closes.
    ASSERT_TRUE(client().SendRaw(Bytes(28, 0)));
    m_device->CloseStream();
    std::string error;
    ASSERT_TRUE(m_device->StartAgent(&error)) << error;
    // The first agent's read fails, its mode and loop end, and it exits:
    // only the new agent is left.
    int agents = 0;
    // Up to 50 looks with 20 ms between them, about one second, because the first agent needs a
    // moment to leave the process list.
    for (int attempt = 0; attempt < 50; ++attempt) {
        auto processes = Processes();
        agents =
            static_cast<int>(std::count_if(processes.begin(), processes.end(), [](const Bytes& p) {
                return As<p::ProcessView>(p).ExeFile() == u"kingletagent.exe";
            }));
        if (agents == 1)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(agents, 1);
}

TEST_P(AgentOnDevice, AnOversizedPayloadLengthEndsTheSession) {
    // 2 GiB announced: the agent does not try to allocate it, it ends the session.
    ASSERT_TRUE(client().Request(0x00090001, 0)); // a normal request first
    // The header is built by hand because Request takes the length from the payload it really
    // sends, and here no payload follows.
    protocol::RequestHeader header{0x00090001, 0, 0x80000000u};
    auto encoded = header.Encode();
    ASSERT_TRUE(
        client().SendRaw({reinterpret_cast<const uint8_t*>(encoded.data()), encoded.size()}));
    EXPECT_TRUE(SessionEnded());
}

TEST_P(AgentOnDevice, ABootLoaderImageIsReadWholeAndTheSessionGoesOn) {
    // Where the board would really flash it, the shared device is left alone.
    if (services())
        GTEST_SKIP() << "would flash the shared device's boot loader";
    ASSERT_TRUE(client().Request(p::CMD_UPGRADE_IMAGE, p::kUpgradeBootLoader));
    // The image follows the request unframed, with its length fixed at 0x40000 bytes (256 KB) and
    // not announced in the header.
    ASSERT_TRUE(client().SendRaw(Bytes(0x40000, 0xA5)));
    // Had the agent stopped early, the next header would consist of 0xA5 bytes. Its length would
    // be 0xA5A5A5A5, above the 2 GiB that already end a session in the test before this one.
    EXPECT_TRUE(StillServing()) << "the image's bytes were all taken from the stream";
}

TEST_P(AgentOnDevice, PowerStatesAndTheResetControlEndTheSession) {
    // Only where the device has no power service: elsewhere the device itself
    // would go down under the other tests.
    if (services())
        GTEST_SKIP() << "would take the shared device down";
    struct Ending {
        const char* what;
        uint32_t command;
        uint32_t param;
    };
    const Ending endings[] = {
        {"suspend", p::CMD_SET_POWER_STATE, p::PowerStateParam(p::kPowerStateSuspend)},
        {"reset without the reboot control", p::CMD_DEVICE_CONTROL, 0x00010000},
        {"reset", p::CMD_DEVICE_CONTROL, 0x00010001},
    };
    // The session has to end after each of these even though the device stays up, so a new agent
    // is started for every entry.
    for (const Ending& ending : endings) {
        std::string error;
        ASSERT_TRUE(m_device->StartAgent(&error)) << error;
        ASSERT_TRUE(client().Request(ending.command, ending.param)) << ending.what;
        EXPECT_TRUE(SessionEnded()) << ending.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, AgentOnDevice, ::testing::ValuesIn(DeviceSpecs()),
                         [](const auto& testParam) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so "core-generic-x86-5" becomes "core_generic_x86_5". The
                             // result must stay unique among the devices.
                             std::string name = testParam.param.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

} // namespace
} // namespace kinglet::agent::testing
