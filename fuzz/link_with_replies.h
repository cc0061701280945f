// Runs a request of the desktop link on a freshly connected link whose stream
// answers with the given bytes (the link tests' fake Platform Manager).
#pragma once

#include "fake_platman.h"
#include "kinglet/link/device_link.h"
#include "kinglet/link/link_access.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace kinglet::fuzz {

// The device the link connects to: the fake's Quillon unless told otherwise.
inline void WithReplies(const uint8_t* data, size_t size,
                        const std::function<void(link::CDeviceLink&)>& request,
                        const platman::DeviceInformation* device = nullptr) {
    link::testing::FakeWorld world;
    if (device)
        world.information = *device;
    link::testing::FakeFactory factory{world};
    link::testing::RecordingMessages messages;
    link::CDeviceLink deviceLink;
    deviceLink.SetPlatformManagerFactory(&factory);
    deviceLink.SetMessagePort(&messages);
    link::SetLinkAccessor([&deviceLink] { return &deviceLink; });
    if (deviceLink.Connect(nullptr, link::DeploySettings{}, false) && world.lastStream) {
        const auto* bytes = reinterpret_cast<const std::byte*>(data);
        world.lastStream->replies.assign(bytes, bytes + size);
        request(deviceLink);
    }
    link::SetLinkAccessor(nullptr);
}

} // namespace kinglet::fuzz
