#include "emulator_options.h"

#include "kinglet/emulator/profiles/profile.h"

#include <cstdlib>

namespace kinglet::emulator {

const char* emulatorUsage() {
    return "usage: kinglet-emulator [--list-profiles] [--profile NAME|PATH] [--state-dir DIR]\n"
           "                        [--profiles-dir DIR] [--images-dir DIR] [--dump]\n"
           "                        [--listen ADDR:PORT] [--token-file FILE]\n"
           "                        [--address-file FILE] [--idle-exit SECONDS]\n"
           "                        [--activity on|off] [--device-time MS] [--speed FACTOR]\n"
           "  --list-profiles   list the shipped device profiles and exit\n"
           "  --profile         boot this profile (a shipped name or a profile folder; default "
           "quillon-arm-5)\n"
           "  --state-dir       folder where the device keeps what it stores between runs\n"
           "  --dump            boot the device, print a summary of it and exit\n"
           "  --listen          serve desktop connections here (default 127.0.0.1:0, a free port;\n"
           "                    the address is printed as \"listening on ADDR:PORT\")\n"
           "  --token-file      the connections' access token (needed to serve; created when "
           "missing)\n"
           "  --address-file    write the address served and the process id here once listening\n"
           "  --idle-exit       end after this many seconds without a connection (0: never)\n"
           "  --activity        live the profile's activity over device time (default on, or\n"
           "                    KINGLET_DEVICE_ACTIVITY=on|off)\n"
           "  --device-time     start this many milliseconds into the device's day: --dump then\n"
           "                    shows the device as it is at that time\n"
           "  --speed           run device time this many times as fast as real time (default 1)\n"
           "While serving, SIGUSR1 is the device's power button: a device that is off boots.\n";
}

std::optional<EmulatorOptions> parseEmulatorOptions(const std::vector<std::string>& args,
                                                    const std::filesystem::path& programFolder,
                                                    std::string& error) {
    EmulatorOptions options;
    options.profilesRoot = programFolder / "profiles";
    options.imagesRoot = programFolder.parent_path() / "images";
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                error = "option " + arg + " needs a value";
                return std::nullopt;
            }
            return args[++i];
        };
        if (arg == "--list-profiles") {
            options.listProfiles = true;
        } else if (arg == "--dump") {
            options.dump = true;
        } else if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--profile" || arg == "--state-dir" || arg == "--profiles-dir" ||
                   arg == "--images-dir" || arg == "--listen" || arg == "--token-file" ||
                   arg == "--address-file" || arg == "--idle-exit" || arg == "--activity" ||
                   arg == "--device-time" || arg == "--speed") {
            auto v = value();
            if (!v)
                return std::nullopt;
            if (arg == "--profile")
                options.profile = *v;
            if (arg == "--state-dir")
                options.stateDir = *v;
            if (arg == "--profiles-dir")
                options.profilesRoot = *v;
            if (arg == "--images-dir")
                options.imagesRoot = *v;
            if (arg == "--listen")
                options.listen = *v;
            if (arg == "--token-file")
                options.tokenFile = *v;
            if (arg == "--address-file")
                options.addressFile = *v;
            if (arg == "--idle-exit") {
                const auto& text = *v;
                if (text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) {
                    error = "option --idle-exit needs a number of seconds";
                    return std::nullopt;
                }
                options.idleExitSeconds = static_cast<unsigned>(std::stoul(text));
            }
            if (arg == "--activity") {
                if (*v != "on" && *v != "off") {
                    error = "option --activity needs on or off";
                    return std::nullopt;
                }
                options.activity = *v == "on";
            }
            if (arg == "--device-time") {
                const auto& text = *v;
                if (text.size() > 12 || text.find_first_not_of("0123456789") != std::string::npos) {
                    error = "option --device-time needs a number of milliseconds";
                    return std::nullopt;
                }
                options.deviceTimeMs = std::stoull(text);
            }
            if (arg == "--speed") {
                char* end = nullptr;
                const double speed = std::strtod(v->c_str(), &end);
                if (end == v->c_str() || *end != '\0' || !(speed > 0 && speed <= 1000)) {
                    error = "option --speed needs a factor above 0 and at most 1000";
                    return std::nullopt;
                }
                options.speed = speed;
            }
        } else {
            error = "unknown option " + arg;
            return std::nullopt;
        }
    }
    if (!options.listen.empty() && options.tokenFile.empty()) {
        error = "option --listen needs --token-file";
        return std::nullopt;
    }
    if (!options.tokenFile.empty() && options.listen.empty())
        options.listen = "127.0.0.1:0";
    return options;
}

bool ActivityWanted(const EmulatorOptions& options) {
    if (options.activity)
        return *options.activity;
    const char* setting = std::getenv("KINGLET_DEVICE_ACTIVITY");
    return !(setting && std::string(setting) == "off");
}

// A plain name is first tried as a folder relative to the working directory, so a folder there
// hides a shipped profile of the same name.
std::filesystem::path resolveProfileFolder(const EmulatorOptions& options) {
    const std::string name = options.profile.empty() ? kDefaultProfile : options.profile;
    // A name with a path separator, or an existing folder, is a profile folder.
    if (name.find('/') != std::string::npos || std::filesystem::is_directory(name)) {
        // A name with a slash gets here without having been looked up.
        if (!std::filesystem::is_directory(name))
            throw ProfileError("profile folder " + name + " does not exist");
        return name;
    }
    const auto folder = options.profilesRoot / name;
    // The folder alone is not enough: without device.json in it the name counts as unknown.
    if (!std::filesystem::exists(folder / "device.json")) {
        std::string known;
        for (const auto& p : listProfiles(options.profilesRoot))
            known += (known.empty() ? "" : ", ") + p;
        throw ProfileError("no profile named \"" + name + "\" in " + options.profilesRoot.string() +
                           (known.empty() ? "" : "; known profiles: " + known));
    }
    return folder;
}

} // namespace kinglet::emulator
