// A shipped profile booted in the test process on the emulator's core
// (memory, kernel objects, platform calls, loader, tool-help), with the real
// agent launched by the device's loader and its stream paired with the
// desktop's by a Platform Manager connection service in this process through
// the real CETLSTUB.DLL. The device services (registry, windows, input, files
// beyond the object store folder) are not part of it.
#pragma once

#include "agent_device.h"

#include <memory>
#include <string>

namespace kinglet::agent::testing {

class InProcessDevice final : public AgentDevice {
public:
    // The agent flavour is the profile's processor.
    static std::unique_ptr<InProcessDevice> Open(const std::string& profile, std::string* error);
    ~InProcessDevice() override;

    bool StartAgent(std::string* error) override;
    AgentClient& client() override;
    void CloseStream() override;
    platman::DeviceInformation information() const override;
    std::string flavour() const override { return m_flavour; }
    bool helperDeployed() const override { return m_helperDeployed; }
    bool hasServices() const override { return false; }
    const std::vector<uint32_t>* ExecutedStack(uint32_t threadId) const override;

private:
    struct Parts;
    InProcessDevice() = default;

    std::unique_ptr<Parts> m_parts;
    std::string m_flavour;
    bool m_helperDeployed = false;
};

} // namespace kinglet::agent::testing
