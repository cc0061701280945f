// A test fixture whose GetLink() is a scripted device link.
#pragma once

#include "kinglet/link/link_access.h"
#include "scripted_device_link.h"

#include <gtest/gtest.h>

namespace kinglet::cli::testing {

class ScriptedLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        link::SetLinkAccessor([this] { return &device; });
    }
    void TearDown() override { link::SetLinkAccessor(nullptr); }

    ScriptedDeviceLink device;
};

} // namespace kinglet::cli::testing
