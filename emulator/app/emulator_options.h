#pragma once
// Command-line options of kinglet-emulator.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kinglet::emulator {

struct EmulatorOptions {
    bool listProfiles = false;
    bool dump = false;
    bool help = false;
    std::string profile; // a shipped profile's name or a profile folder; empty: the default
    std::filesystem::path stateDir;
    std::filesystem::path profilesRoot; // default: <program folder>/profiles
    std::filesystem::path imagesRoot;   // default: <program folder>/../images
    // The Platform Manager's connection service: served when either is given.
    std::string listen;              // ADDR:PORT, default 127.0.0.1:0 (port 0: any free port)
    std::filesystem::path tokenFile; // the access token; created owner-only when missing
    // Written once listening: the address on its first line, the process id on
    // the second; removed when the emulator ends.
    std::filesystem::path addressFile;
    // Ends the emulator after this many seconds without a connection; 0 never.
    unsigned idleExitSeconds = 0;
    // The profile's activity: --activity on|off; unset, the environment's
    // KINGLET_DEVICE_ACTIVITY (on or off) decides, else it is on.
    std::optional<bool> activity;
    // The device starts this far into its day (device time since boot).
    uint64_t deviceTimeMs = 0;
    // Device time runs this many times as fast as real time.
    double speed = 1.0;
};

// Whether the device lives the activity its profile declares.
bool ActivityWanted(const EmulatorOptions& options);

// Parses the arguments; on a bad argument returns nothing and sets `error`.
std::optional<EmulatorOptions> parseEmulatorOptions(const std::vector<std::string>& args,
                                                    const std::filesystem::path& programFolder,
                                                    std::string& error);
const char* emulatorUsage();

// The profile folder that the options name; throws ProfileError when there is none.
std::filesystem::path resolveProfileFolder(const EmulatorOptions& options);

} // namespace kinglet::emulator
