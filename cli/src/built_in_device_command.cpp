/*
 * Carries out one action on a built-in device through the platform manager's query, stop and reset
 * calls, which take the setup and need no open link. Each branch leaves its outcome in a shared
 * status and error text, and a single tail turns these into a message and an exit status.
 */
#include "built_in_device_command.h"

#include "device_commands.h"
#include "kinglet/platman/built_in_devices.h"

namespace kinglet::cli {

int RunDeviceControl(const Arguments& arguments, const platman::PlatformManagerSetup& setup,
                     std::ostream& out, std::ostream& err) {
    // The command word is not among the positionals, so one or two remain: the action and an
    // optional name. RunKinglet comes here before its own argument check, so the count has to be
    // tested here.
    if (arguments.positional.empty() || arguments.positional.size() > 2) {
        err << "kinglet device: give status, stop or reset, and a device name\n";
        return kExitUsage;
    }
    const std::string& action = arguments.positional[0];
    const std::string name = arguments.positional.size() > 1
                                 ? arguments.positional[1]
                                 : arguments.Value("device").value_or("");
    std::string error;
    platman::Status status = platman::kOk;
    if (action == "status") {
        platman::BuiltInDeviceState state;
        status = platman::QueryBuiltInDevice(setup, name, &state, &error);
        if (platman::Succeeded(status)) {
            out << "device: " << state.name << "\n"
                << "profile: " << state.profile << "\n"
                << "state: " << (state.running ? "running" : "stopped") << "\n";
            // The process id and address are printed for a running device only; the timeout and
            // storage folder follow in either state.
            if (state.running)
                out << "process: " << state.processId << "\n"
                    << "address: " << state.address << "\n";
            out << "idle timeout: " << state.idleMinutes << " minutes\n"
                << "storage: " << (state.home / "storage").string() << "\n";
        }
    } else if (action == "stop") {
        status = platman::StopBuiltInDevice(setup, name, &error);
    } else if (action == "reset") {
        status = platman::ResetBuiltInDevice(setup, name, &error);
    } else {
        err << "kinglet device: unknown action '" << action << "' (status, stop or reset)\n";
        return kExitUsage;
    }
    if (platman::Failed(status)) {
        err << "kinglet device " << action << ": "
            << (error.empty() ? std::string("the device did not answer") : error) << "\n";
        // A status of kFileNotFound gets its own exit status, so a script can tell it from other
        // failures.
        return status == platman::kFileNotFound ? kExitNotFound : kExitFailed;
    }
    return kExitOk;
}

} // namespace kinglet::cli
