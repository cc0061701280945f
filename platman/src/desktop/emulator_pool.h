// Built-in emulator devices: kinglet-emulator processes started on demand, one
// per profile, each listening on a free loopback port with a fresh token, and
// stopped when the desktop program exits.
#pragma once

#include "kinglet/host/owned_temp_folder.h"
#include "kinglet/platman/device_store.h"
#include "wire/socket.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <signal.h>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace kinglet::platman {

// The signal that presses a running emulator's power button.
inline constexpr int kPowerButtonSignal = SIGUSR1;

struct RunningEmulator {
    Endpoint endpoint;
    std::string token;
};

class EmulatorPool {
public:
    static EmulatorPool& Instance();
    ~EmulatorPool();

    // The running emulator of this profile, started first when there is none
    // (or it has exited).
    Status Ensure(const std::filesystem::path& emulator, const std::string& profile,
                  RunningEmulator* running, std::string* error);
    void StopAll();
    // The process of the profile's running emulator, or -1.
    pid_t ProcessOf(const std::string& profile);
    // Presses the power button of the profile's running emulator: a device
    // that is off boots.
    Status PowerOn(const std::string& profile);

private:
    struct Child {
        pid_t pid = -1;
        RunningEmulator running;
        host::OwnedTempFolder folder; // private folder holding the token file
        std::thread drain;            // forwards the emulator's further output
    };
    Status Start(const std::filesystem::path& emulator, const std::string& profile, Child* child,
                 std::string* error);
    static void Stop(Child& child);

    std::mutex m_mutex;
    std::map<std::string, Child> m_children;
};

// The profiles `kinglet-emulator --list-profiles` names: the default first,
// then the Quillon board's, then the rest in the emulator's order.
std::vector<ShippedProfile> ListShippedProfiles(const std::filesystem::path& emulator);
// The same from the listing's text; processors come from the profiles'
// device.json files (kinglet-emulator's profiles folder).
std::vector<ShippedProfile> ParseProfileList(const std::string& text,
                                             const std::filesystem::path& profilesFolder);

} // namespace kinglet::platman
