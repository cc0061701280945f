// A fixture that runs kinglet command lines over a scripted link and keeps
// what they printed.
#pragma once

#include "arguments.h"
#include "cli_app.h"
#include "kinglet/link/link_access.h"
#include "scripted_device_link.h"

#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace kinglet::cli::testing {

class LinkCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        link::SetLinkAccessor([this] { return &device; });
    }
    void TearDown() override { link::SetLinkAccessor(nullptr); }

    int Run(const std::vector<std::string>& words) {
        std::string error;
        const auto arguments = ParseArguments(words, error);
        EXPECT_TRUE(arguments.has_value()) << error;
        std::ostringstream outStream, errStream;
        const int status = RunOnLink(*arguments, device, outStream, errStream);
        out = outStream.str();
        err = errStream.str();
        return status;
    }

    // The device lists one process, then ends its list.
    void ScriptProcessList(uint32_t pid) {
        protocol::ProcessRecord process;
        process.ref().SetEntrySize(protocol::kProcessEntrySize);
        process.ref().SetProcessId(pid);
        device.Reply(process);
        device.Reply(protocol::ProcessRecord());
    }

    ScriptedDeviceLink device;
    std::string out;
    std::string err;
};

} // namespace kinglet::cli::testing
