// Connect: choose and connect a device through the Platform Manager, deploy
// and start the agent, open the stream.
#include "kinglet/link/device_link.h"
#include "kinglet/link/link_text.h"

#include <cstdio>

namespace kinglet::link {

namespace fs = std::filesystem;
using platman::Failed;
using platman::Ref;

namespace {

constexpr char16_t kToolhelpDevicePath[] = u"\\windows\\toolhelp.dll";
constexpr char kToolhelpFile[] = "toolhelp.dll";
// A limit in characters, not bytes: WithDeviceName applies it through CutToCharacters, which
// counts a multi-byte UTF-8 character once.
constexpr size_t kMessageLength = 256;

// "Unable to ... %s." with the device name, cut like the message buffer.
std::string WithDeviceName(const char* before, const std::string& name, const char* after) {
    return CutToCharacters(before + name + after, kMessageLength);
}

// The minor number is padded to two digits, so 4 and 2 give "4.02" while 4 and 20 give "4.20". The
// agent's version folders on the PC must be named this way to be found.
std::string VersionFolderName(const DeviceInfo& info) {
    char name[16];
    std::snprintf(name, sizeof name, "%d.%02d", info.osMajor, info.osMinor);
    return name;
}

// The error_code overload keeps a missing or unreadable path from throwing; it simply counts as no
// file.
bool IsPcFile(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

// The folder as text with its trailing separator, as the messages show it.
std::string FolderText(const fs::path& folder) {
    std::string text = folder.string();
    if (text.empty() || text.back() != '/')
        text += '/';
    return text;
}

} // namespace

// Each step needs the one before it: the platform manager, the chosen and connected device, its
// information, the agent, then the stream. The first failure ends the attempt, and most failing
// steps have shown their own message by then, so the caller gets just false.
bool CDeviceLink::Connect(platman::OwnerWindow owner, const DeploySettings& deploy,
                          bool deployAgent) {
    // When there is no stream, this call also drops m_connection, which clears what an earlier
    // attempt left behind if it connected but then failed to deploy or open its stream.
    if (IsConnected())
        return true;
    m_ownerWindow = owner;
    // The manager is kept in the member and reused by later attempts until Disconnect releases it.
    // A creation call that succeeds but yields null counts as a failure too.
    if (!m_platformManager &&
        (!m_factory || Failed(m_factory->CreatePlatformManager(m_platformManager.Put())) ||
         !m_platformManager)) {
        ShowMessage("Unable to instantiate Platform Manager", MessageIcon::Error);
        return false;
    }
    Ref<platman::IPlatformManagerUI> ui;
    if (!m_factory || Failed(m_factory->CreatePlatformManagerUI(ui.Put())) || !ui) {
        ShowMessage("Unable to instantiate Platform Manager UI", MessageIcon::Error);
        return false;
    }
    Ref<platman::IPlatform> platform;
    std::string deviceName;
    if (!ConnectDevice(ui.get(), platform, deviceName))
        return false;
    // Must come before DeployAgent, which picks the version folder, and if need be the
    // architecture name, from m_deviceInfo.
    ReadDeviceInformation();
    if (deployAgent && !DeployAgent(platform.get(), deviceName, deploy))
        return false;
    if (!OpenStream())
        return false;
    // Stored last, so m_deviceName takes the new name after the stream is open and not for a
    // half-finished attempt.
    m_deviceName = deviceName;
    return true;
}

// Fills platform, deviceName and m_connection. The platform is not checked for null here, which is
// why GetArchitectureName tests it before use.
bool CDeviceLink::ConnectDevice(platman::IPlatformManagerUI* ui, Ref<platman::IPlatform>& platform,
                                std::string& deviceName) {
    Ref<platman::IDevice> device;
    // Ending without a chosen device returns false with no message, unlike the failed connection
    // below.
    if (Failed(ui->ChooseDevice(m_ownerWindow, m_platformManager.get(), platform.Put(),
                                device.Put())) ||
        !device)
        return false;
    deviceName.clear();
    device->GetName(&deviceName);
    if (Failed(ui->Connect(m_ownerWindow, device.get(), m_connection.Put())) || !m_connection) {
        m_connection = {};
        ShowMessage(WithDeviceName("Unable to establish connection with ", deviceName, "."),
                    MessageIcon::Error);
        return false;
    }
    return true;
}

// A failed query is not fatal: m_deviceInfo keeps the values it had and Connect goes on with them.
void CDeviceLink::ReadDeviceInformation() {
    platman::DeviceInformation information;
    if (Failed(m_connection->GetDeviceInformation(&information)))
        return;
    m_deviceInfo.processorArchitecture = information.processorArchitecture;
    m_deviceInfo.processorType = information.processorType;
    m_deviceInfo.processorLevel = information.processorLevel;
    m_deviceInfo.osMajor = information.osMajor;
    m_deviceInfo.osMinor = information.osMinor;
}

// Puts all files in place before the launch: toolhelp.dll if the device lacks it, the agent, then
// the optional helper. Requires m_connection and a filled m_deviceInfo.
bool CDeviceLink::DeployAgent(platman::IPlatform* platform, const std::string& deviceName,
                              const DeploySettings& deploy) {
    if (!CopyToolhelp())
        return false;
    // The closing empty element gives the path a trailing separator. For an ARM device with
    // version 4.2 the search tries arch/ARM/4.02/ first and falls back to arch/ARM/, both under
    // the application folder.
    const fs::path architectureFolder =
        deploy.applicationFolder / "arch" / GetArchitectureName(platform) / "";
    const fs::path versionFolder = architectureFolder / VersionFolderName(m_deviceInfo) / "";
    fs::path sourceFolder;
    if (IsPcFile(versionFolder / deploy.agentFile)) {
        sourceFolder = versionFolder;
    } else if (IsPcFile(architectureFolder / deploy.agentFile)) {
        sourceFolder = architectureFolder;
    } else {
        ShowMessage("Cannot find '" + FolderText(architectureFolder) + deploy.agentFile +
                        "' for copying to target device",
                    MessageIcon::None);
        return false;
    }
    if (!CopyToDevice(sourceFolder, deploy.deviceFolder, deploy.agentFile))
        return false;
    // The helper is taken from the folder that supplied the agent, with no fallback of its own, so
    // the pair never mixes a version folder with the general one. A helper that is configured but
    // absent stops the deployment before the launch.
    if (deploy.helperFile) {
        if (!IsPcFile(sourceFolder / *deploy.helperFile)) {
            ShowMessage("Cannot find '" + FolderText(sourceFolder) + *deploy.helperFile +
                            "' for copying to target device",
                        MessageIcon::None);
            return false;
        }
        if (!CopyToDevice(sourceFolder, deploy.deviceFolder, *deploy.helperFile))
            return false;
    }
    if (Failed(m_connection->Launch(DevicePath(deploy.deviceFolder, deploy.agentFile)))) {
        ShowMessage(WithDeviceName("Unable to launch client side program on ", deviceName, "."),
                    MessageIcon::Error);
        return false;
    }
    return true;
}

bool CDeviceLink::CopyToDevice(const fs::path& sourceFolder, const std::string& deviceFolder,
                               const std::string& fileName) {
    // A failed copy stops the connection: launching would start whatever
    // older program the device still holds.
    if (Failed(m_connection->CopyFile((sourceFolder / fileName).string(),
                                      DevicePath(deviceFolder, fileName), platman::kCopyOverwrite,
                                      0))) {
        ShowMessage("Failed to copy " + fileName + " to target device", MessageIcon::None);
        return false;
    }
    return true;
}

// Needs m_connection. On failure m_stream ends up null, so IsConnected reports false and releases
// the connection at its next call.
bool CDeviceLink::OpenStream() {
    m_stream = {};
    if (Failed(m_connection->CreateStream(platman::KingletStreamId(), 0, 0, m_stream.Put())) ||
        !m_stream) {
        m_stream = {};
        ShowMessage("Unable to create a stream", MessageIcon::None);
        return false;
    }
    // Bounds the wait for a reply; Read answers the kTimeout status with a message about the
    // silent device.
    m_stream->SetReceiveTimeout(static_cast<uint32_t>(m_replyTimeout.count()));
    return true;
}

// Works without a connection or a platform manager, since it makes its own UI object. If that
// cannot be made it returns silently.
void CDeviceLink::ConfigurePlatformManager() {
    Ref<platman::IPlatformManagerUI> ui;
    if (!m_factory || Failed(m_factory->CreatePlatformManagerUI(ui.Put())) || !ui)
        return;
    ui->Configure(m_ownerWindow);
}

// The platform's own processor name wins when it has one; otherwise the number in m_deviceInfo is
// translated, 5 giving "ARM". The result names a folder under "arch", so changing it changes where
// the agent is looked for.
std::string CDeviceLink::GetArchitectureName(platman::IPlatform* platform) {
    platman::ProcessorDescription description;
    if (platform && !Failed(platform->GetProcessorDescription(&description)) && description.hasName)
        return description.name;
    return ArchitectureNumberName(m_deviceInfo.processorArchitecture);
}

// Succeeds at once if the device already has the file, which is then left as it is, whatever its
// version.
bool CDeviceLink::CopyToolhelp() {
    // Null is passed because just the existence of the file matters; any failure of the query is
    // treated as a missing file.
    if (!Failed(m_connection->GetFileInformation(kToolhelpDevicePath, nullptr)))
        return true;
    // Asks the device again instead of using m_deviceInfo, which may hold older values after a
    // failed ReadDeviceInformation. Here a failure stops the deployment, without a message.
    platman::DeviceInformation information;
    if (Failed(m_connection->GetDeviceInformation(&information)))
        return false;
    const auto toolhelp = FindToolhelp(kToolhelpFile, information.processorArchitecture,
                                       information.osMajor, information.osMinor);
    if (!toolhelp) {
        ShowMessage("Can not find toolhelp.dll for target device", MessageIcon::None);
        return false;
    }
    // Passes 0 where CopyToDevice passes kCopyOverwrite, as this point is reached after the query
    // above found no file to replace.
    if (Failed(m_connection->CopyFile(*toolhelp, kToolhelpDevicePath, 0, 0))) {
        ShowMessage("Failed to copy toolhelp.dll to target device", MessageIcon::None);
        return false;
    }
    return true;
}

// Walks the files of each installed platform and returns the path of the first match, so platform
// order decides between several candidates. Nothing is returned when the lists cannot be read or
// no entry fits.
std::optional<std::string> CDeviceLink::FindToolhelp(const std::string& fileName,
                                                     uint32_t architecture, uint32_t osMajor,
                                                     uint32_t osMinor) {
    if (!m_platformManager)
        return std::nullopt;
    Ref<platman::IPlatformCollection> platforms;
    uint32_t platformCount = 0;
    if (Failed(m_platformManager->GetPlatforms(platforms.Put())) || !platforms ||
        Failed(platforms->GetCount(&platformCount)))
        return std::nullopt;
    for (uint32_t p = 0; p < platformCount; ++p) {
        Ref<platman::IPlatform> platform;
        Ref<platman::IFileCollection> files;
        uint32_t fileCount = 0;
        // A platform that cannot be read is skipped, not treated as the end of the search; the
        // same holds for single entries below.
        if (Failed(platforms->GetItem(p, platform.Put())) || !platform ||
            Failed(platform->GetFiles(files.Put())) || !files ||
            Failed(files->GetCount(&fileCount)))
            continue;
        for (uint32_t f = 0; f < fileCount; ++f) {
            Ref<platman::IFileEntry> entry;
            if (Failed(files->GetItem(f, entry.Put())) || !entry)
                continue;
            uint32_t entryArchitecture = 0, entryMajor = 0, entryMinor = 0;
            std::string path;
            if (Failed(entry->GetProcessorArchitecture(&entryArchitecture)) ||
                Failed(entry->GetOsMajor(&entryMajor)) || Failed(entry->GetOsMinor(&entryMinor)) ||
                Failed(entry->GetPath(&path)))
                continue;
            // Architecture and both version numbers must be equal: an entry for 4.21 does not
            // serve a 4.20 device. The name is compared without its folder and without regard to
            // ASCII case.
            if (entryArchitecture == architecture && entryMajor == osMajor &&
                entryMinor == osMinor && EqualsIgnoringCase(FileNameOfPath(path), fileName))
                return path;
        }
    }
    return std::nullopt;
}

} // namespace kinglet::link
