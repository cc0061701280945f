// A test suite on one emulated device of the default profile: the device
// serves one agent session at a time, so the suite's tests share it.
#pragma once

#include "emulated_device.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace kinglet::tools::testing {

class EmulatedDeviceSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_device = std::make_unique<EmulatedDevice>();
        if (!s_device->Connect("quillon-arm-5", s_error)) {
            s_device.reset();
        }
    }
    static void TearDownTestSuite() { s_device.reset(); }
    void SetUp() override { ASSERT_TRUE(s_device) << s_error; }

    static EmulatedDevice& Device() { return *s_device; }

private:
    static inline std::unique_ptr<EmulatedDevice> s_device;
    static inline std::string s_error;
};

} // namespace kinglet::tools::testing
