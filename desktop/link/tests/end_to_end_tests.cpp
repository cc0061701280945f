// The link against a real emulated device: platman starts kinglet-emulator
// with a shipped profile, the link deploys and starts the real agent, and the
// requests travel over the real stream.
#include "fake_platman.h"
#include "in_process_device.h"
#include "kinglet/link/device_link.h"
#include "kinglet/link/link_access.h"
#include "kinglet/link/link_text.h"
#include "kinglet/link/platman_factory.h"
#include "kinglet/link/requests.h"
#include "kinglet/protocol/command_catalogue.h"
#include "kinglet/protocol/text.h"
#include "recording_platman.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <unistd.h>

namespace kinglet::link::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kProgramFolder = KINGLET_PROGRAM_FOLDER;

// Where the emulated device runs: a kinglet-emulator process that the
// Platform Manager starts for a shipped profile, or the emulator's core hosted
// in the test process behind a connection service of its own.
enum class DeviceHome { EmulatorProcess, InProcess };

// The two devices of the tests: an ARM device of OS 4.20 without tool-help
// and the default ARM device of OS 5.00 with it.
struct DeviceChoice {
    const char* profile;
    uint16_t osMajor;
    uint16_t osMinor;
    bool hasToolhelp;
};
const std::map<std::string, DeviceChoice> kDevices = {
    {"OS4", {"generic-arm-4", 4, 20, false}},
    {"Quillon", {"quillon-arm-5", 5, 0, true}},
};

class EndToEndTest : public ::testing::TestWithParam<DeviceHome> {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "kinglet-e2e-XXXXXX").string();
        m_config = ::mkdtemp(pattern.data());
        deploy.applicationFolder = kProgramFolder;
        // The helper is deployed when it has been built for the device.
        if (!fs::exists(kProgramFolder / "arch/ARM/kinglethelper.dll"))
            deploy.helperFile.reset();
        link.SetMessagePort(&messages);
        SetLinkAccessor([this] { return &link; });
        if (GetParam() == DeviceHome::EmulatorProcess && !EmulatorServesConnections())
            GTEST_SKIP() << "kinglet-emulator has no connection service in this build";
    }

    // Whether the emulator built here takes the options platman starts it with.
    static bool EmulatorServesConnections() {
        const std::string command = (kProgramFolder / "kinglet-emulator").string() + " --help 2>&1";
        FILE* output = ::popen(command.c_str(), "r");
        if (!output)
            return false;
        std::string text;
        char buffer[512];
        while (size_t n = std::fread(buffer, 1, sizeof buffer, output))
            text.append(buffer, n);
        ::pclose(output);
        return text.find("--listen") != std::string::npos;
    }
    void TearDown() override {
        link.Disconnect(true);
        SetLinkAccessor(nullptr);
        m_platman.reset();
        m_hosted.reset();
        std::error_code ignored;
        fs::remove_all(m_config, ignored);
    }

    // The Platform Manager choosing the named device without a dialog.
    void UseDevice(const std::string& name) {
        const DeviceChoice& choice = kDevices.at(name);
        std::string entry;
        if (GetParam() == DeviceHome::InProcess) {
            m_hosted = InProcessDevice::Start(choice.osMajor, choice.osMinor, choice.hasToolhelp,
                                              m_config);
            ASSERT_TRUE(m_hosted) << "the in-process device did not start";
            entry = m_hosted->StoreEntry(name);
        } else {
            entry = R"({"name": ")" + name + R"(", "emulator": {"profile": ")" + choice.profile +
                    R"("}})";
        }
        std::ofstream(m_config / "devices.json") << R"({"devices": [)" << entry << "]}";
        platman::PlatformManagerSetup setup;
        setup.programFolder = kProgramFolder;
        setup.configFolder = m_config;
        setup.deviceName = name;
        m_platman = std::make_unique<PlatmanFactory>(setup);
        m_factory = std::make_unique<RecordingFactory>(*m_platman, recording);
        link.SetPlatformManagerFactory(m_factory.get());
    }

    // What the emulated device cannot do yet in this build, or empty. Asked
    // through the Platform Manager directly, so that a fault of the link
    // still fails its test.
    std::string MissingDeviceCapability() {
        const auto connection = DirectConnection();
        if (!connection)
            return {}; // the link's own test reports this
        // A file that is no program: a device that can start programs says so
        // (bad program); one without a loader says it cannot start any.
        const std::string probe = (m_config / "devices.json").string();
        if (platman::Failed(connection->CopyFile(probe, u"\\windows\\kinglet-probe.txt",
                                                 platman::kCopyOverwrite, 0)))
            return "the emulated device has no \\windows folder";
        if (connection->Launch(u"\\windows\\kinglet-probe.txt") == platman::FromWin32(50))
            return "the emulated device cannot start programs";
        return {};
    }

    // A connection of the test's own to the chosen device, past the link.
    platman::Ref<platman::IConnection> DirectConnection() {
        platman::Ref<platman::IPlatformManager> manager;
        platman::Ref<platman::IPlatformManagerUI> ui;
        platman::Ref<platman::IPlatform> platform;
        platman::Ref<platman::IDevice> device;
        platman::Ref<platman::IConnection> connection;
        if (platman::Failed(Platman().CreatePlatformManager(manager.Put())) ||
            platman::Failed(Platman().CreatePlatformManagerUI(ui.Put())) ||
            platman::Failed(
                ui->ChooseDevice(nullptr, manager.get(), platform.Put(), device.Put())) ||
            platman::Failed(ui->Connect(nullptr, device.get(), connection.Put())))
            return {};
        return connection;
    }

    // Whether the device holds a tool-help library of its own.
    bool DeviceHasToolhelp() {
        const auto connection = DirectConnection();
        return connection && platman::Succeeded(connection->GetFileInformation(
                                 u"\\windows\\toolhelp.dll", nullptr));
    }

    // Skips the test, saying why, when the device lacks what deployment needs.
    void RequireDeviceCapabilities() {
        if (const std::string missing = MissingDeviceCapability(); !missing.empty())
            GTEST_SKIP() << missing << " in this build";
    }

    PlatmanFactory& Platman() { return *m_platman; }

    bool CopiedTo(std::u16string_view devicePath) const {
        for (const auto& copy : recording.copies)
            if (copy.devicePath == devicePath)
                return true;
        return false;
    }

    // OS version the agent reports in the device information record.
    std::pair<uint32_t, uint32_t> ReportedVersion() {
        protocol::DeviceInfoRecord info;
        EXPECT_TRUE(DevGetSystemInfo(info.bytes()));
        return {info.view().MajorVersion(), info.view().MinorVersion()};
    }

    // How many processes of the device run the agent's program file.
    int AgentProcesses() {
        if (!SendRequest(&link, protocol::CMD_LIST_PROCESSES, 0, nullptr, 0))
            return -1;
        int agents = 0;
        for (;;) {
            protocol::ProcessRecord record;
            if (!ReadWhole(record.bytes()) || record.view().IsEndOfList())
                break;
            const std::string exe = record.view().ExeFile().ToUtf8();
            agents += EqualsIgnoringCase(FileNameOfPath(exe), "kingletagent.exe") ? 1 : 0;
        }
        return agents;
    }
    bool ReadWhole(std::span<std::byte> bytes) {
        uint32_t read = 0;
        return platman::Succeeded(
                   link.Read(bytes.data(), static_cast<uint32_t>(bytes.size()), &read)) &&
               read == bytes.size();
    }

    DeploySettings deploy;
    Recording recording;
    RecordingMessages messages;
    CDeviceLink link;

private:
    fs::path m_config;
    std::unique_ptr<InProcessDevice> m_hosted;
    std::unique_ptr<PlatmanFactory> m_platman;
    std::unique_ptr<RecordingFactory> m_factory;
};

TEST_P(EndToEndTest, DeploysOnTheOs4DeviceFromTheArchitectureFolder) {
    ASSERT_FALSE(fs::exists(kProgramFolder / "arch/ARM/4.20/kingletagent.exe"));
    UseDevice("OS4");
    RequireDeviceCapabilities();
    if (IsSkipped())
        return;
    if (DeviceHasToolhelp())
        GTEST_SKIP() << "the OS 4 device has a toolhelp.dll of its own in this build";
    ASSERT_TRUE(link.Connect(nullptr, deploy, true))
        << (messages.shown.empty() ? "" : messages.shown[0].text);
    EXPECT_EQ(link.GetDeviceInfo()->osMajor, 4);
    EXPECT_TRUE(CopiedTo(u"\\windows\\toolhelp.dll"));
    ASSERT_GE(recording.copies.size(), 2u);
    const auto& agent = recording.copies[1];
    EXPECT_EQ(fs::path(agent.pcPath), kProgramFolder / "arch/ARM/kingletagent.exe");
    EXPECT_EQ(agent.devicePath, u"\\kingletagent.exe");
    EXPECT_EQ(recording.launches, std::vector<std::u16string>{u"\\kingletagent.exe"});
    EXPECT_EQ(ReportedVersion().first, 4u);
    EXPECT_TRUE(messages.shown.empty());
}

TEST_P(EndToEndTest, TheDefaultDeviceKeepsItsOwnToolhelp) {
    UseDevice("Quillon");
    RequireDeviceCapabilities();
    if (IsSkipped())
        return;
    if (!DeviceHasToolhelp())
        GTEST_SKIP() << "the default device has no \\windows\\toolhelp.dll in this build";
    ASSERT_TRUE(link.Connect(nullptr, deploy, true))
        << (messages.shown.empty() ? "" : messages.shown[0].text);
    EXPECT_FALSE(CopiedTo(u"\\windows\\toolhelp.dll"));
    EXPECT_TRUE(CopiedTo(u"\\kingletagent.exe"));
    EXPECT_EQ(ReportedVersion(), (std::pair<uint32_t, uint32_t>{5, 0}));
}

TEST_P(EndToEndTest, WithoutDeploymentTheLinkJoinsARunningAgent) {
    UseDevice("Quillon");
    RequireDeviceCapabilities();
    if (IsSkipped())
        return;
    // Copy and start the agent by hand, as a developer would on a device.
    const auto connection = DirectConnection();
    ASSERT_TRUE(connection);
    const fs::path agent = kProgramFolder / "arch/ARM/kingletagent.exe";
    ASSERT_TRUE(platman::Succeeded(
        connection->CopyFile(agent.string(), u"\\kingletagent.exe", platman::kCopyOverwrite, 0)));
    ASSERT_TRUE(platman::Succeeded(connection->Launch(u"\\kingletagent.exe")));

    ASSERT_TRUE(link.Connect(nullptr, deploy, false));
    EXPECT_TRUE(recording.copies.empty());
    EXPECT_TRUE(recording.launches.empty());
    EXPECT_EQ(ReportedVersion().first, 5u);
}

TEST_P(EndToEndTest, DisconnectEndsTheAgentsSession) {
    UseDevice("Quillon");
    RequireDeviceCapabilities();
    if (IsSkipped())
        return;
    ASSERT_TRUE(link.Connect(nullptr, deploy, true));
    ASSERT_EQ(AgentProcesses(), 1);
    link.Disconnect(true);
    const auto endSession = protocol::RequestHeader{protocol::CMD_END_SESSION, 0, 0}.Encode();
    ASSERT_GE(recording.sent.size(), endSession.size());
    EXPECT_TRUE(
        std::equal(endSession.begin(), endSession.end(), recording.sent.end() - endSession.size()));
    // The agent ends: soon a new connection finds only the agent it started.
    ASSERT_TRUE(link.Connect(nullptr, deploy, true));
    int agents = AgentProcesses();
    for (int wait = 0; agents > 1 && wait < 50; ++wait) {
        ::usleep(100 * 1000);
        agents = AgentProcesses();
    }
    EXPECT_EQ(agents, 1);
}

INSTANTIATE_TEST_SUITE_P(EmulatorProcess, EndToEndTest,
                         ::testing::Values(DeviceHome::EmulatorProcess));
#ifdef KINGLET_LINK_IN_PROCESS_DEVICE
INSTANTIATE_TEST_SUITE_P(InProcess, EndToEndTest, ::testing::Values(DeviceHome::InProcess));
#endif

} // namespace
} // namespace kinglet::link::testing
