// A built-in emulator device shared by every desktop program of the user, as a
// device on the desk is: started on demand, detached from the program that
// started it, ended by itself after an idle time. It lives in a home folder of
// the user's state folder:
//   lock       held while the device is started or stopped
//   token      the access token (owner-only)
//   starting   the process id of an emulator being started, until it answers
//   address    written by the running emulator: ADDR:PORT, then its process id
//   profile    the profile the running emulator booted
//   storage/   the device's storage (object store, flushed registry), kept
//   emulator.log
#pragma once

#include "desktop/emulator_pool.h"
#include "kinglet/platman/built_in_devices.h"

#include <filesystem>
#include <string>

namespace kinglet::platman {

class SharedDevice {
public:
    SharedDevice(const std::filesystem::path& stateFolder, const std::string& deviceName);

    // The running device, started first when there is none (or it runs
    // another profile).
    Status Ensure(const std::filesystem::path& emulator, const std::string& profile,
                  unsigned idleMinutes, RunningEmulator* running, std::string* error);
    // What runs now; `state` keeps its profile and idle time as given.
    void Query(BuiltInDeviceState* state);
    // Ends the running device (a no-op when none runs).
    Status Stop(std::string* error);
    // Ends it and forgets its storage: the next start boots the profile as shipped.
    Status Reset(std::string* error);
    // Presses the running device's power button: a device that is off boots.
    Status PowerOn(std::string* error);

    const std::filesystem::path& home() const { return m_home; }

private:
    struct Found {
        pid_t pid = 0;
        Endpoint endpoint;
        std::string address;
    };
    bool FindRunning(Found* found);
    // The emulator being started, not answering yet (0: none).
    pid_t FindStarting();
    Status StopLocked(std::string* error);
    Status Start(const std::filesystem::path& emulator, const std::string& profile,
                 unsigned idleMinutes, Found* found, std::string* error);

    std::filesystem::path m_home;
};

// The home folder's name for a device name: the name where it is plain, with
// the other characters replaced and a hash of the whole name added.
std::string HomeFolderName(const std::string& deviceName);

} // namespace kinglet::platman
