// A shipped profile booted in the test process with its services, and the
// real kinglethelper.dll of the profile's flavour loaded by the device's
// loader into one of its processes. While a HelperDevice lives, the test
// thread runs as that process's first thread, so the helper's operations are
// called exactly as the agent calls them.
#pragma once

#include <gtest/gtest.h>
#include <kinglet/protocol/helper_interface.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "kinglet/emulator/core/runtime.h"
#include "kinglet/emulator/core/thread_identity.h"
#include "kinglet/emulator/profiles/device.h"
#include "kinglet/emulator/profiles/profile.h"
#include "kinglet/emulator/services/device_services.h"

namespace kinglet::helper::testing {

class HelperDevice {
public:
    // callerName: the process the helper is loaded into.
    HelperDevice(const std::string& profileName, const std::u16string& callerName);
    ~HelperDevice();

    const protocol::HelperInterface& helper() const { return *helper_; }
    const emulator::Profile& profile() const { return profile_; }
    emulator::Kernel& kernel() { return device_->kernel(); }
    emulator::DeviceServices& services() { return *services_; }
    uint32_t callerId() const { return identity_.ownerProcessId; }
    uint32_t helperModule() const { return module_; }

    // Reads of the kernel's state as the emulator keeps it, under its lock.
    uint32_t Read32(uint32_t address);
    std::u16string ReadText(uint32_t address);

private:
    emulator::Profile profile_;
    std::unique_ptr<emulator::Device> device_;
    std::unique_ptr<emulator::DeviceServices> services_;
    std::unique_ptr<device::Runtime> runtime_;
    device::ThreadIdentity identity_;
    std::unique_ptr<device::ScopedIdentity> as_;
    uint32_t module_ = 0;
    const protocol::HelperInterface* helper_ = nullptr;
};

// A test name for a profile-parameterised case ("generic_arm_4").
inline std::string ProfileTestName(const ::testing::TestParamInfo<const char*>& test) {
    std::string name = test.param;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

}  // namespace kinglet::helper::testing
