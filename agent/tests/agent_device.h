// A device with the real agent on it, as the session tests and the benchmark
// see it: start an agent, talk to it, close the desktop's end.
#pragma once

#include "agent_client.h"
#include "kinglet/platman/device_information.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kinglet::agent::testing {

class AgentDevice {
public:
    virtual ~AgentDevice() = default;

    // Launches the agent and opens the stream to it; a new agent (and stream)
    // each time.
    virtual bool StartAgent(std::string* error) = 0;
    virtual AgentClient& client() = 0;
    // Closes the desktop's end of the stream.
    virtual void CloseStream() = 0;

    // What the device says about itself.
    virtual platman::DeviceInformation information() const = 0;
    // The agent flavour deployed: "ARM" or "x86".
    virtual std::string flavour() const = 0;
    // Whether the helper library was deployed beside the agent.
    virtual bool helperDeployed() const = 0;
    // Whether the device runs the device services (registry, windows, input,
    // files, network) and not only the core.
    virtual bool hasServices() const = 0;
    // The call chain a thread's code ran on the device before it stopped
    // (stopped Pc, then call sites, innermost first); null when the test
    // cannot see it or the thread's context was laid out without code.
    virtual const std::vector<uint32_t>* ExecutedStack(uint32_t) const { return nullptr; }
};

} // namespace kinglet::agent::testing
