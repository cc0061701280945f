// A link connected, without deployment, to a scripted stream, and made the
// active link.
#pragma once

#include "fake_platman.h"
#include "kinglet/link/device_link.h"
#include "kinglet/link/link_access.h"

#include <gtest/gtest.h>

namespace kinglet::link::testing {

class ConnectedLinkTest : public ::testing::Test {
protected:
    // The factory must be set before Connect, which obtains the fake connection and stream through
    // it.
    void SetUp() override {
        link.SetPlatformManagerFactory(&factory);
        link.SetMessagePort(&messages);
        SetLinkAccessor([this] { return &link; });
        ASSERT_TRUE(link.Connect(nullptr, DeploySettings{}, false));
        stream = world.lastStream.get();
        ASSERT_NE(stream, nullptr);
    }
    // The accessor captures this fixture, so it is cleared before the fixture is destroyed.
    void TearDown() override { SetLinkAccessor(nullptr); }

    // Appends, so several replies queue up and are received in order.
    void Reply(const Bytes& bytes) {
        stream->replies.insert(stream->replies.end(), bytes.begin(), bytes.end());
    }
    // False when the link left reply bytes unread.
    bool AllRepliesRead() const { return stream->replyPosition == stream->replies.size(); }

    // Declared first, hence destroyed last: the factory and the link's objects refer to it.
    FakeWorld world;
    FakeFactory factory{world};
    RecordingMessages messages;
    CDeviceLink link;
    ScriptedStream* stream = nullptr; // kept alive by world.lastStream
};

} // namespace kinglet::link::testing
