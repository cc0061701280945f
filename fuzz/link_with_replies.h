// Runs a request of the desktop link on a freshly connected link whose stream
// answers with the given bytes (the link tests' fake Platform Manager).
#pragma once

#include "connected_fake_link.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace kinglet::fuzz {

// The device the link connects to: the fake's Quillon unless told otherwise.
inline void WithReplies(const uint8_t* data, size_t size,
                        const std::function<void(link::CDeviceLink&)>& request,
                        const platman::DeviceInformation* device = nullptr) {
    link::testing::ConnectedFakeLink connected(device);
    if (connected.connected()) {
        connected.Answer(data, size);
        request(connected.link);
    }
}

} // namespace kinglet::fuzz
