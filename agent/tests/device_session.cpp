#include "device_session.h"

#include "kinglet/platman/device_store.h"
#include "kinglet/platman/guid.h"
#include "kinglet/platman/platform_manager.h"
#include "stream_channel.h"

#include <random>
#include <unistd.h>

namespace kinglet::agent::testing {
namespace {

using platman::Failed;
using platman::Ref;

std::filesystem::path BinFolder() {
    return KINGLET_TEST_BIN_DIR;
}

// The process id and a random number in the name keep test processes that run side by side out of
// each other's configuration. A folder that cannot be created throws.
std::filesystem::path FreshFolder() {
    std::random_device random;
    auto folder =
        std::filesystem::temp_directory_path() /
        ("kinglet-agent-test-" + std::to_string(getpid()) + "-" + std::to_string(random()));
    std::filesystem::create_directories(folder);
    return folder;
}

// The catalogue's tool-help for the device's processor and OS version.
std::optional<std::string> FindToolhelp(platman::IPlatformManager& manager,
                                        const platman::DeviceInformation& device) {
    // Each pointer handed out in this function goes straight into a Ref by Adopt, so the continue
    // and return paths need no Release of their own.
    platman::IPlatformCollection* platforms = nullptr;
    if (Failed(manager.GetPlatforms(&platforms))) {
        return std::nullopt;
    }
    auto platformList = Ref<platman::IPlatformCollection>::Adopt(platforms);
    uint32_t count = 0;
    platformList.get()->GetCount(&count);
    for (uint32_t i = 0; i < count; ++i) {
        platman::IPlatform* platform = nullptr;
        // An item that cannot be read is passed over, so one bad platform does not hide a match in
        // a later one.
        if (Failed(platformList.get()->GetItem(i, &platform)))
            continue;
        auto platformRef = Ref<platman::IPlatform>::Adopt(platform);
        platman::IFileCollection* files = nullptr;
        if (Failed(platform->GetFiles(&files)))
            continue;
        auto fileList = Ref<platman::IFileCollection>::Adopt(files);
        uint32_t fileCount = 0;
        files->GetCount(&fileCount);
        for (uint32_t j = 0; j < fileCount; ++j) {
            platman::IFileEntry* file = nullptr;
            if (Failed(files->GetItem(j, &file)))
                continue;
            auto fileRef = Ref<platman::IFileEntry>::Adopt(file);
            // The getters' results are not checked, so the variables start at 0 and empty; a path
            // left empty cannot match the file name below.
            uint32_t architecture = 0, major = 0, minor = 0;
            std::string path;
            file->GetProcessorArchitecture(&architecture);
            file->GetOsMajor(&major);
            file->GetOsMinor(&minor);
            file->GetPath(&path);
            // Processor, major and minor version must all be equal, with no fallback to a near
            // version. The name comparison is case-sensitive, and the first match in catalogue
            // order wins.
            if (architecture == device.processorArchitecture && major == device.osMajor &&
                minor == device.osMinor &&
                std::filesystem::path(path).filename() == "toolhelp.dll") {
                return path;
            }
        }
    }
    return std::nullopt;
}

} // namespace

// Names the subfolder of "arch" that Deploy copies from. Architecture 0 gives "x86" and every
// other value "ARM", so the answer means something only once m_information has been read.
std::string DeviceSession::flavour() const {
    return m_information.processorArchitecture == 0 ? "x86" : "ARM";
}

// Each early return destroys the half-built session, whose destructor drops what was acquired so
// far and removes the configuration folder.
std::unique_ptr<DeviceSession> DeviceSession::Open(const std::string& profile, bool withHelper,
                                                   std::string* error) {
    // The constructor is private, which std::make_unique cannot reach, hence the plain new.
    std::unique_ptr<DeviceSession> session(new DeviceSession);
    session->m_configFolder = FreshFolder();
    platman::PlatformManagerSetup setup;
    setup.programFolder = BinFolder();
    setup.configFolder = session->m_configFolder;
    setup.deviceName = "agent-test";
    // The entry is stored under the same name as setup.deviceName. The profile is captured by
    // value, so the callback does not depend on the caller's string.
    setup.configure = [profile](platman::DeviceStore& store) {
        platman::DeviceEntry entry;
        entry.name = "agent-test";
        entry.kind = platman::DeviceEntry::Kind::Emulator;
        entry.profile = profile;
        return platman::Succeeded(store.Put(entry));
    };
    platman::IPlatformManager* manager = nullptr;
    platman::IPlatformManagerUI* ui = nullptr;
    if (Failed(platman::CreatePlatformManager(setup, &manager)) ||
        Failed(platman::CreatePlatformManagerUI(setup, &ui))) {
        *error = "no Platform Manager";
        return nullptr;
    }
    session->m_manager = Ref<platman::IPlatformManager>::Adopt(manager);
    session->m_ui = Ref<platman::IPlatformManagerUI>::Adopt(ui);
    // These start as null so that the failure branch can tell which of them were handed out before
    // a step failed.
    platman::IPlatform* platform = nullptr;
    platman::IDevice* device = nullptr;
    platman::IConnection* connection = nullptr;
    if (Failed(ui->Configure(nullptr)) ||
        Failed(ui->ChooseDevice(nullptr, manager, &platform, &device)) ||
        Failed(ui->Connect(nullptr, device, &connection))) {
        *error = "cannot connect the emulated device of profile " + profile;
        // Platform and device are still raw pointers here, so whatever ChooseDevice delivered has
        // to be released by hand.
        if (platform)
            platform->Release();
        if (device)
            device->Release();
        return nullptr;
    }
    // Only the connection is kept in the session; the two references used to reach it end here.
    platform->Release();
    device->Release();
    session->m_connection = Ref<platman::IConnection>::Adopt(connection);
    // The information has to be filled in before Deploy runs, because flavour() and FindToolhelp
    // read it.
    if (Failed(connection->GetDeviceInformation(&session->m_information)) ||
        !session->Deploy(withHelper, error)) {
        // Deploy leaves its own, more exact text, which is kept. The general text is for a string
        // that is still empty, so callers should pass an empty one.
        if (error->empty())
            *error = "no device information";
        return nullptr;
    }
    return session;
}

// A tool-help already on the device is left alone; otherwise the catalogue's file for this
// processor and OS version is copied there.
bool DeviceSession::CopyToolhelp(std::string* error) {
    constexpr char16_t kToolhelpPath[] = u"\\windows\\toolhelp.dll";
    if (!Failed(m_connection.get()->GetFileInformation(kToolhelpPath, nullptr))) {
        return true;
    }
    auto toolhelp = FindToolhelp(*m_manager.get(), m_information);
    if (!toolhelp || Failed(m_connection.get()->CopyFile(*toolhelp, kToolhelpPath,
                                                         platman::kCopyOverwrite, 0))) {
        *error = "cannot put toolhelp.dll on the device";
        return false;
    }
    return true;
}

bool DeviceSession::Deploy(bool withHelper, std::string* error) {
    if (!CopyToolhelp(error)) {
        return false;
    }
    // The source is a path on the host, the target a path on the device. Overwriting replaces an
    // agent that is already there.
    const auto arch = BinFolder() / "arch" / flavour();
    if (Failed(m_connection.get()->CopyFile((arch / "kingletagent.exe").string(),
                                            u"\\kingletagent.exe", platman::kCopyOverwrite, 0))) {
        *error = "cannot copy the agent";
        return false;
    }
    // A helper that was asked for but not built is no error; helperDeployed() then reports false.
    // If the copy below fails, Open returns null, so no caller sees the flag set without the file.
    m_helperDeployed = withHelper && std::filesystem::exists(arch / "kinglethelper.dll");
    if (m_helperDeployed &&
        Failed(m_connection.get()->CopyFile((arch / "kinglethelper.dll").string(),
                                            u"\\kinglethelper.dll", platman::kCopyOverwrite, 0))) {
        *error = "cannot copy the helper";
        return false;
    }
    return true;
}

bool DeviceSession::StartAgent(std::string* error) {
    return LaunchAgent(error) && OpenAgentStream(error);
}

bool DeviceSession::LaunchAgent(std::string* error) {
    CloseStream();
    if (Failed(m_connection.get()->Launch(u"\\kingletagent.exe"))) {
        *error = "cannot launch the agent";
        return false;
    }
    return true;
}

bool DeviceSession::OpenAgentStream(std::string* error) {
    platman::IStream* stream = nullptr;
    if (Failed(m_connection.get()->CreateStream(platman::KingletStreamId(), 0, 0, &stream))) {
        *error = "the agent opened no stream";
        return false;
    }
    m_stream = Ref<platman::IStream>::Adopt(stream);
    m_client = std::make_unique<AgentClient>(StreamChannel(&m_stream));
    return true;
}

// A second call does nothing, because the reference is emptied after the first. The client object
// stays, but its stream is gone until StartAgent succeeds again.
void DeviceSession::CloseStream() {
    if (m_stream.get() != nullptr) {
        m_stream.get()->Close();
        m_stream = {};
    }
}

// The members would be destroyed only after this body, so they are emptied here, in reverse order
// of their creation, before the folder is removed. The error_code form keeps a failed removal from
// throwing.
DeviceSession::~DeviceSession() {
    CloseStream();
    m_connection = {};
    m_ui = {};
    m_manager = {};
    std::error_code ignored;
    std::filesystem::remove_all(m_configFolder, ignored);
}

} // namespace kinglet::agent::testing
