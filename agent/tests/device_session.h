// A real agent on a real emulated device: kinglet-emulator started through
// the Platform Manager for a profile, tool-help, the agent (and the helper
// when it is built) deployed and launched, and the stream opened.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "agent_client.h"
#include "agent_device.h"
#include "kinglet/platman/interfaces.h"
#include "kinglet/platman/object.h"

namespace kinglet::agent::testing {

class DeviceSession final : public AgentDevice {
public:
    // Empty (with *error set) when any step fails.
    static std::unique_ptr<DeviceSession> Open(const std::string& profile, bool withHelper,
                                               std::string* error);
    ~DeviceSession() override;

    bool StartAgent(std::string* error) override;
    AgentClient& client() override { return *client_; }
    void CloseStream() override;
    platman::DeviceInformation information() const override { return information_; }
    std::string flavour() const override;
    bool helperDeployed() const override { return helperDeployed_; }
    bool hasServices() const override { return true; }

private:
    DeviceSession() = default;
    bool Deploy(bool withHelper, std::string* error);
    bool CopyToolhelp(std::string* error);

    std::filesystem::path configFolder_;
    platman::Ref<platman::IPlatformManager> manager_;
    platman::Ref<platman::IPlatformManagerUI> ui_;
    platman::Ref<platman::IConnection> connection_;
    platman::Ref<platman::IStream> stream_;
    platman::DeviceInformation information_{};
    std::unique_ptr<AgentClient> client_;
    bool helperDeployed_ = false;
};

}  // namespace kinglet::agent::testing
