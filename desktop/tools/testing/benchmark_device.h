// The device of a benchmark run: an emulated device connected when a
// benchmark first asks for it and kept for the rest of the run (connecting
// costs far more than a benchmark), with the id of the process the run
// watches on it.
#pragma once

#include "emulated_device.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace kinglet::tools::testing {

class BenchmarkDevice final {
public:
    // Writes a profile into the device's private folder; gives its folder.
    using ProfileWriter =
        std::function<std::filesystem::path(const std::filesystem::path& privateFolder)>;

    // A shipped profile by its name.
    BenchmarkDevice(std::string profile, std::string process);
    BenchmarkDevice(ProfileWriter writeProfile, std::string process);

    // Connects on the first call; null, with the reason in Error(), when the
    // device could not be reached or does not run the process. Later calls
    // answer as the first did.
    EmulatedDevice* Get();
    // The same for one benchmark: null, with the benchmark skipped and the
    // reason given, when there is no device.
    template <class BenchmarkState> EmulatedDevice* GetOrSkip(BenchmarkState& state) {
        EmulatedDevice* device = Get();
        if (device == nullptr) {
            state.SkipWithError(
                ("the benchmark's device could not be reached: " + m_error).c_str());
        }
        return device;
    }
    uint32_t ProcessId() const { return m_processId; }
    const std::string& Error() const { return m_error; }

private:
    ProfileWriter m_writeProfile;
    std::string m_process;
    std::unique_ptr<EmulatedDevice> m_device;
    uint32_t m_processId = 0;
    bool m_tried = false;
    std::string m_error;
};

} // namespace kinglet::tools::testing
