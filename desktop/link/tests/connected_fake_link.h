// A device link connected, without deployment, to the fake Platform Manager,
// and made the current link; its stream answers with the bytes given.
#pragma once

#include "fake_platman.h"
#include "kinglet/link/link_access.h"

#include <cstddef>

namespace kinglet::link::testing {

class ConnectedFakeLink {
public:
    // The device the link connects to: the fake's Quillon unless told otherwise.
    explicit ConnectedFakeLink(const platman::DeviceInformation* device = nullptr) {
        if (device)
            world.information = *device;
        link.SetPlatformManagerFactory(&factory);
        link.SetMessagePort(&messages);
        SetLinkAccessor([this] { return &link; });
        m_connected = link.Connect(nullptr, DeploySettings{}, false) && world.lastStream;
    }
    ~ConnectedFakeLink() { SetLinkAccessor(nullptr); }
    ConnectedFakeLink(const ConnectedFakeLink&) = delete;
    ConnectedFakeLink& operator=(const ConnectedFakeLink&) = delete;

    bool connected() const { return m_connected; }
    // What the stream answers from now on; reads past its end fail.
    void Answer(const void* data, size_t size) {
        const auto* bytes = static_cast<const std::byte*>(data);
        world.lastStream->replies.assign(bytes, bytes + size);
    }

    FakeWorld world;
    FakeFactory factory{world};
    RecordingMessages messages;
    CDeviceLink link;

private:
    bool m_connected = false;
};

} // namespace kinglet::link::testing
