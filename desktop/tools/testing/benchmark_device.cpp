#include "benchmark_device.h"

namespace kinglet::tools::testing {

namespace fs = std::filesystem;

BenchmarkDevice::BenchmarkDevice(std::string profile, std::string process)
    : BenchmarkDevice([profile](const fs::path&) { return fs::path(profile); },
                      std::move(process)) {}

BenchmarkDevice::BenchmarkDevice(ProfileWriter writeProfile, std::string process)
    : m_writeProfile(std::move(writeProfile)), m_process(std::move(process)) {}

EmulatedDevice* BenchmarkDevice::Get() {
    if (m_tried) {
        return m_device.get();
    }
    m_tried = true;
    auto device = std::make_unique<EmulatedDevice>();
    const fs::path profile = m_writeProfile(device->Folder());
    if (!device->Connect(profile.string(), m_error)) {
        return nullptr;
    }
    m_processId = device->ProcessIdOf(std::u16string(m_process.begin(), m_process.end()));
    if (m_processId == 0) {
        m_error = m_process + " is not running on the device";
        return nullptr;
    }
    m_device = std::move(device);
    return m_device.get();
}

} // namespace kinglet::tools::testing
