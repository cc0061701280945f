// A shipped profile booted in the test process with its services, and the
// real kinglethelper.dll of the profile's flavour loaded by the device's
// loader into one of its processes. While a HelperDevice lives, the test
// thread runs as that process's first thread, so the helper's operations are
// called exactly as the agent calls them.
#pragma once

#include "kinglet/emulator/core/runtime.h"
#include "kinglet/emulator/core/thread_identity.h"
#include "kinglet/emulator/profiles/device.h"
#include "kinglet/emulator/profiles/profile.h"
#include "kinglet/emulator/services/device_services.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <kinglet/protocol/helper_interface.h>
#include <memory>
#include <string>

namespace kinglet::helper::testing {

class HelperDevice {
public:
    // callerName: the process the helper is loaded into.
    HelperDevice(const std::string& profileName, const std::u16string& callerName);
    ~HelperDevice();

    const protocol::HelperInterface& helper() const { return *m_helper; }
    const emulator::Profile& profile() const { return m_profile; }
    emulator::Kernel& kernel() { return m_device->kernel(); }
    emulator::DeviceServices& services() { return *m_services; }
    uint32_t callerId() const { return m_identity.ownerProcessId; }
    uint32_t helperModule() const { return m_module; }

    // Reads of the kernel's state as the emulator keeps it, under its lock.
    uint32_t Read32(uint32_t address);
    std::u16string ReadText(uint32_t address);

private:
    emulator::Profile m_profile;
    std::unique_ptr<emulator::Device> m_device;
    std::unique_ptr<emulator::DeviceServices> m_services;
    std::unique_ptr<device::Runtime> m_runtime;
    device::ThreadIdentity m_identity;
    std::unique_ptr<device::ScopedIdentity> m_as;
    uint32_t m_module = 0;
    const protocol::HelperInterface* m_helper = nullptr;
};

// A test name for a profile-parameterised case ("generic_arm_4").
inline std::string ProfileTestName(const ::testing::TestParamInfo<const char*>& test) {
    std::string name = test.param;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

} // namespace kinglet::helper::testing
