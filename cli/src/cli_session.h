// One terminal session with a device: the Platform Manager stand-in, the link,
// deployment of the agent as the monitor does it, and messages to stderr.
#pragma once

#include "kinglet/link/device_link.h"
#include "kinglet/link/message_port.h"
#include "kinglet/link/platman_factory.h"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace kinglet::cli {

// The link's message boxes, printed.
class StreamMessagePort final : public link::MessagePort {
public:
    explicit StreamMessagePort(std::ostream& err) : m_err(err) {}
    void ShowMessage(platman::OwnerWindow, const std::string&, const std::string& text,
                     link::MessageIcon) override {
        m_err << "kinglet: " << text << "\n";
    }

private:
    std::ostream& m_err;
};

class Session {
public:
    // `device` picks a device of the store by name; none picks the first.
    Session(std::optional<std::string> device, std::ostream& err);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Connects, deploys and starts the agent; false (with a message) when the
    // device cannot be reached.
    bool Connect();
    link::CDeviceLink& Link() { return m_link; }
    const platman::PlatformManagerSetup& Setup() { return m_factory.Setup(); }

    // The names of the devices in the store, with their kind.
    std::optional<std::vector<std::string>> DeviceNames();

private:
    std::ostream& m_err;
    StreamMessagePort m_messages;
    link::PlatmanFactory m_factory;
    link::CDeviceLink m_link;
};

} // namespace kinglet::cli
