// CDeviceLink: the desktop's end of the link to the agent on a device. It owns
// the Platform Manager objects of one connection and the byte stream that the
// requests travel on. The link counts as connected exactly while it holds a
// stream; a failed write or read closes it at once (without the end-of-session
// request), so the next IsConnected reports the loss.
//
// Everything runs on the user-interface thread, one exchange at a time.
//
// Using the link from other desktop code:
//  - the request operations (kinglet/link/requests.h) are what most callers
//    want; each works on GetLink() and fails with 0 when it is not connected;
//  - list refreshes send their request with SendRequest(GetLink(), ...) and
//    then read one record at a time with link->Read(...), stopping at the
//    end-of-list record, at a read that does not report a whole record or at a
//    failed read (which has already closed the link).
#pragma once

#include "kinglet/link/message_port.h"
#include "kinglet/link/platform_manager_factory.h"
#include "kinglet/platman/interfaces.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace kinglet::link {

// What the connection reports about the device. Only the low 16 bits of the
// architecture count (0 x86, 1 MIPS, 2 Alpha, 3 PPC, 4 SHX, 5 ARM, 6 IA64,
// 7 Alpha64). The two words after it are kept and not read.
struct DeviceInfo {
    uint32_t processorArchitecture = 5;
    uint32_t processorType = 0;
    uint32_t processorLevel = 0;
    uint16_t osMajor = 0;
    uint16_t osMinor = 0;
};

// What Connect deploys and from where.
struct DeploySettings {
    std::filesystem::path applicationFolder; // holds arch/<processor>/[<major>.<minor>/]
    std::string deviceFolder = "\\";         // device folder the programs are copied into
    std::string agentFile = "kingletagent.exe";
    std::optional<std::string> helperFile = "kinglethelper.dll";
};

// The wait for a reply's bytes when nothing else is set, and what the user is
// told when it runs out.
inline constexpr std::chrono::milliseconds kDefaultReplyTimeout{30000};
inline constexpr const char* kDeviceSilentText = "the device does not answer";

class CDeviceLink {
public:
    explicit CDeviceLink(platman::OwnerWindow owner = nullptr);
    // Releases the stream, the connection and the Platform Manager object
    // without any traffic.
    virtual ~CDeviceLink();
    CDeviceLink(const CDeviceLink&) = delete;
    CDeviceLink& operator=(const CDeviceLink&) = delete;

    // The program sets these once; without a factory Connect cannot create the
    // Platform Manager, without a port messages are dropped.
    void SetPlatformManagerFactory(PlatformManagerFactory* factory) { m_factory = factory; }
    void SetMessagePort(MessagePort* messages) { m_messages = messages; }
    // How long a read waits for the device's bytes before the link gives up
    // with kDeviceSilentText and closes (0: without end); for streams opened
    // after the call.
    void SetReplyTimeout(std::chrono::milliseconds timeout) { m_replyTimeout = timeout; }

    // True while a stream is held; otherwise a connection still held is released.
    virtual bool IsConnected();
    // Sends the bytes; a failed send closes the link. Returns the stream status.
    virtual platman::Status Write(const void* buffer, uint32_t byteCount, uint32_t* bytesWritten);
    // Receives exactly byteCount bytes; a failure closes the link, and a
    // device silent past the reply timeout also shows kDeviceSilentText.
    // Returns the stream status.
    virtual platman::Status Read(void* buffer, uint32_t byteCount, uint32_t* bytesRead);
    virtual DeviceInfo* GetDeviceInfo() { return &m_deviceInfo; }

    // Lets the user choose a device, connects to it and, with deploy set,
    // makes sure it has the tool-help library, copies the agent and the helper
    // built for its processor and OS version and starts the agent; then opens
    // the stream. True when connected (also when it already was). Every failure
    // shows at most one message and returns false; the caller then calls
    // Disconnect(false).
    bool Connect(platman::OwnerWindow owner, const DeploySettings& deploy, bool deployAgent);
    // Closes the stream (sending CMD_END_SESSION first when asked and still
    // connected), then releases the connection and the Platform Manager object.
    void Disconnect(bool sendEndSession);

    // Shows the Platform Manager's configuration dialog; silent when the
    // user-interface object cannot be created.
    void ConfigurePlatformManager();
    // The processor name the platform describes, else the name of the link's
    // architecture number; empty for an unknown number.
    std::string GetArchitectureName(platman::IPlatform* platform);
    // Makes sure "\windows\toolhelp.dll" exists on the device, copying the
    // catalogue's file for the device when it does not.
    bool CopyToolhelp();
    // The PC path of the catalogue's file of this name (compared without
    // regard to case) for this processor and OS version.
    std::optional<std::string> FindToolhelp(const std::string& fileName, uint32_t architecture,
                                            uint32_t osMajor, uint32_t osMinor);

    const std::string& DeviceName() const { return m_deviceName; }
    platman::OwnerWindow OwnerWindow() const { return m_ownerWindow; }
    // A message box parented to the owner window and captioned with the
    // application name.
    void ShowMessage(const std::string& text, MessageIcon icon);

private:
    bool ConnectDevice(platman::IPlatformManagerUI* ui, platman::Ref<platman::IPlatform>& platform,
                       std::string& deviceName);
    bool DeployAgent(platman::IPlatform* platform, const std::string& deviceName,
                     const DeploySettings& deploy);
    bool OpenStream();
    bool CopyToDevice(const std::filesystem::path& sourceFolder, const std::string& deviceFolder,
                      const std::string& fileName);
    void ReadDeviceInformation();

    platman::OwnerWindow m_ownerWindow = nullptr;
    DeviceInfo m_deviceInfo;
    std::string m_deviceName;
    platman::Ref<platman::IPlatformManager> m_platformManager;
    platman::Ref<platman::IConnection> m_connection;
    platman::Ref<platman::IStream> m_stream;

    PlatformManagerFactory* m_factory = nullptr;
    MessagePort* m_messages = nullptr;
    std::chrono::milliseconds m_replyTimeout = kDefaultReplyTimeout;
};

} // namespace kinglet::link
