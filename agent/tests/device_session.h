// A real agent on a real emulated device: kinglet-emulator started through
// the Platform Manager for a profile, tool-help, the agent (and the helper
// when it is built) deployed and launched, and the stream opened.
#pragma once

#include "agent_client.h"
#include "agent_device.h"
#include "kinglet/platman/interfaces.h"
#include "kinglet/platman/object.h"

#include <filesystem>
#include <memory>
#include <string>

namespace kinglet::agent::testing {

class DeviceSession final : public AgentDevice {
public:
    // Empty (with *error set) when any step fails.
    static std::unique_ptr<DeviceSession> Open(const std::string& profile, bool withHelper,
                                               std::string* error);
    ~DeviceSession() override;

    bool StartAgent(std::string* error) override;
    // The two steps of StartAgent: a launch that the device may refuse (a
    // full process table), then the stream to the agent it started.
    bool LaunchAgent(std::string* error);
    bool OpenAgentStream(std::string* error);
    AgentClient& client() override { return *m_client; }
    void CloseStream() override;
    platman::DeviceInformation information() const override { return m_information; }
    std::string flavour() const override;
    bool helperDeployed() const override { return m_helperDeployed; }
    bool hasServices() const override { return true; }

private:
    DeviceSession() = default;
    bool Deploy(bool withHelper, std::string* error);
    bool CopyToolhelp(std::string* error);

    std::filesystem::path m_configFolder;
    platman::Ref<platman::IPlatformManager> m_manager;
    platman::Ref<platman::IPlatformManagerUI> m_ui;
    platman::Ref<platman::IConnection> m_connection;
    platman::Ref<platman::IStream> m_stream;
    platman::DeviceInformation m_information{};
    std::unique_ptr<AgentClient> m_client;
    bool m_helperDeployed = false;
};

} // namespace kinglet::agent::testing
