// A real agent on a real emulated device: kinglet-emulator started through
// the Platform Manager for a profile, tool-help, the agent (and the helper
// when it is built) deployed and launched, and the stream opened.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "agent_client.h"
#include "kinglet/platman/interfaces.h"
#include "kinglet/platman/object.h"

namespace kinglet::agent::testing {

class DeviceSession {
public:
    // Empty (with *error set) when any step fails.
    static std::unique_ptr<DeviceSession> Open(const std::string& profile, bool withHelper,
                                               std::string* error);
    ~DeviceSession();

    // Launches the deployed agent and opens the stream to it; a new agent
    // (and stream) each time.
    bool StartAgent(std::string* error);

    AgentClient& client() { return *client_; }
    const platman::DeviceInformation& information() const { return information_; }
    platman::IConnection& connection() { return *connection_.get(); }
    // "ARM" or "x86".
    std::string processor() const;
    // Closes the desktop's end of the stream.
    void CloseStream();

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
};

}  // namespace kinglet::agent::testing
