// Symbols for a real emulated device: platman starts kinglet-emulator with a
// shipped profile, the link deploys the real agent, and each thread's frames
// are resolved through the device's own module records (CMD_GET_MODULE_INFO)
// with "Validated Symobls" on, so the device's file times and sizes must
// match the PC's copies of the images.

#include <fstream>
#include <set>

#include <gtest/gtest.h>

#include "image_fixtures.h"
#include "kinglet/link/device_link.h"
#include "kinglet/link/link_access.h"
#include "kinglet/link/platman_factory.h"
#include "kinglet/link/requests.h"
#include "kinglet/protocol/command_catalogue.h"
#include "kinglet/protocol/process_record.h"
#include "kinglet/protocol/thread_record.h"
#include "kinglet/symbols/call_stack_frames.h"

namespace kinglet::symbols {
namespace {

namespace fs = std::filesystem;
using testing::ImageFixtures;
using testing::TempFolder;

const fs::path kProgramFolder = KINGLET_PROGRAM_FOLDER;

// Holds copies of the fields, because listThreads reads each record into the same buffer and
// overwrites the one before.
struct DeviceThread {
    uint32_t id = 0;
    uint32_t ownerProcess = 0;
    uint32_t startAddress = 0;
};

// Each test gets its own configuration folder, factory and connected link. Members are destroyed
// in reverse order, so deviceLink goes before the factory it was given as a raw pointer, and the
// factory before the configuration folder.
class DeviceLinkEndToEndTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete on disk before the factory is created. The device name written here must equal
        // setup.deviceName below.
        std::ofstream(config.path() / "devices.json")
            << R"({"devices": [{"name": "Device", "emulator": {"profile": ")" << GetParam()
            << R"("}}]})";
        platman::PlatformManagerSetup setup;
        setup.programFolder = kProgramFolder;
        setup.configFolder = config.path();
        setup.deviceName = "Device";
        factory = std::make_unique<link::PlatmanFactory>(setup);
        deviceLink.SetPlatformManagerFactory(factory.get());
        // The lambda hands out the address of this fixture's link, so TearDown has to remove it
        // before the fixture is destroyed.
        link::SetLinkAccessor([this] { return &deviceLink; });
        deploy.applicationFolder = kProgramFolder;
        // The helper is optional: where the program folder has none for this processor, its entry
        // is cleared before connecting.
        if (!fs::exists(kProgramFolder / "arch" / processor() / "kinglethelper.dll"))
            deploy.helperFile.reset();
        // A failed connection is fatal here, so the test body is skipped, but TearDown still runs.
        ASSERT_TRUE(deviceLink.Connect(nullptr, deploy, true));
    }

    void TearDown() override
    {
        deviceLink.Disconnect(true);
        link::SetLinkAccessor(nullptr);
    }

    std::string processor() const
    {
        // "generic-x86-5" gives "x86" and "quillon-arm-5" gives "ARM". The result serves as a
        // folder name for the helper and the fixtures and also selects the thread record layout,
        // so its spelling matters.
        return std::string(GetParam()).find("x86") != std::string::npos ? "x86" : "ARM";
    }

    std::vector<DeviceThread> listThreads()
    {
        // The two processors use different thread record layouts. Reading with the wrong size
        // would shift every following record in the stream.
        const uint32_t size = processor() == "x86" ? protocol::ThreadX86Layout::kSize
                                                   : protocol::ThreadArmLayout::kSize;
        std::vector<DeviceThread> threads;
        if (!link::SendRequest(&deviceLink, protocol::CMD_LIST_THREADS, 0, nullptr, 0))
            return threads;
        std::vector<std::byte> record(size);
        // The loop ends at the end-of-list record, or at a failed or short read. In each case the
        // threads gathered so far are returned, so a broken reply looks like a shorter list.
        for (;;) {
            uint32_t read = 0;
            if (!platman::Succeeded(deviceLink.Read(record.data(), size, &read)) || read != size)
                break;
            protocol::ThreadCommonView thread(record.data());
            if (thread.IsEndOfList())
                break;
            threads.push_back({thread.ThreadId(), thread.OwnerProcessId(), thread.StartAddress()});
        }
        return threads;
    }

    std::set<uint32_t> agentProcesses()
    {
        std::set<uint32_t> agents;
        if (!link::SendRequest(&deviceLink, protocol::CMD_LIST_PROCESSES, 0, nullptr, 0))
            return agents;
        for (;;) {
            protocol::ProcessRecord record;
            uint32_t read = 0;
            // The order of the tests matters: the record is looked at for the end of the list only
            // after it has arrived in full.
            if (!platman::Succeeded(deviceLink.Read(record.bytes().data(), record.kSize, &read)) ||
                read != record.kSize || record.view().IsEndOfList())
                break;
            if (record.view().ExeFile().ToUtf8().find("kingletagent.exe") != std::string::npos)
                agents.insert(record.view().ProcessId());
        }
        return agents;
    }

    TempFolder config;
    std::unique_ptr<link::PlatmanFactory> factory;
    link::DeploySettings deploy;
    link::CDeviceLink deviceLink;
};

// Frames of a thread: its call stack as the device walks it, or, where the
// device gives none, the address the thread started at.
std::vector<RawCallFrame> framesOf(const DeviceThread& thread)
{
    std::vector<std::byte> bytes(100 * protocol::CallFrameLayout::kSize);
    uint32_t count = link::DevGetCallStack(thread.id, 100, bytes);
    std::vector<RawCallFrame> frames;
    // The second bound keeps the views inside the buffer of 100 frames, whatever count comes back.
    for (uint32_t i = 0; i < count && i < 100; ++i) {
        frames.push_back(RawCallFrame::from(
            protocol::CallFrameView(bytes.data() + i * protocol::CallFrameLayout::kSize)));
    }
    // The result is therefore never empty, and each thread the test does not skip adds at least
    // one frame to resolved.
    if (frames.empty())
        frames.push_back({thread.startAddress, 0, thread.ownerProcess, {}});
    return frames;
}

TEST_P(DeviceLinkEndToEndTest, ThreadFramesResolveThroughTheDevicesModuleRecords)
{
    ImageFixtures fixtures(processor());
    std::wstring symbolPath = fixtures.folder().wstring();
    int32_t validated = 1;
    SymbolEngine engine(symbolPath, validated);
    ASSERT_TRUE(engine.initialise(this));
    // The record lives only for this call, and its contents go into module through
    // deviceModuleFrom before it is gone. A failed request becomes "no module at this address".
    DeviceModuleQuery query = [](uint32_t address, DeviceModule& module) {
        protocol::ModuleInfoRecord record;
        if (!link::DevGetModuleInfo(address, record.bytes()))
            return false;
        module = deviceModuleFrom(record.view());
        return true;
    };
    const std::set<uint32_t> agents = agentProcesses();
    int resolved = 0;
    // The whole list is collected before the first pass through the loop, so the call stack and
    // module requests made inside it do not fall between two thread records.
    for (const DeviceThread& thread : listThreads()) {
        if (agents.count(thread.ownerProcess))
            continue;  // the agent is a program of this PC, not a PE image
        for (const RawCallFrame& frame : framesOf(thread)) {
            CallStackEntry entry;
            entry.ownerProcess = thread.ownerProcess;
            entry.thread = thread.id;
            entry.frame = frame;
            resolveCallStackFrame(engine, query, entry);
            std::wstring row = callStackRowText(entry);
            // Names the failing frame by its row text. The conversion narrows each wide character,
            // which is enough for a trace message.
            SCOPED_TRACE(std::string(row.begin(), row.end()));
            EXPECT_FALSE(entry.symbols.function.empty());
            EXPECT_EQ(entry.symbols.hasLine, 1u);
            EXPECT_NE(entry.symbols.sourceFile.find(L"emulator/images/src/"), std::wstring::npos);
            ++resolved;
        }
    }
    // Without this check the test would pass on an empty thread list, since the expectations above
    // run only inside the loops. At least 21 frames are required.
    EXPECT_GT(resolved, 20);
}

INSTANTIATE_TEST_SUITE_P(Profiles, DeviceLinkEndToEndTest,
                         ::testing::Values("quillon-arm-5", "generic-x86-5"));

}  // namespace
}  // namespace kinglet::symbols
