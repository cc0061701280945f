// The kinglet commands that act on the device or ask it one question, each a
// function of the parsed arguments over the connected link (GetLink()).
#pragma once

#include "arguments.h"

#include <ostream>
#include <span>
#include <string>

namespace kinglet::cli {

struct CommandContext {
    const Arguments& arguments;
    std::ostream& out;
    std::ostream& err;
};

using CommandHandler = int (*)(const CommandContext& context);

struct DeviceCommand {
    const char* name;
    const char* usage; // the arguments after the name
    const char* summary;
    std::size_t positionalCount; // required positional arguments
    CommandHandler run;
    bool namesProcess = false; // the first argument is a process id the device must list
};

std::span<const DeviceCommand> DeviceCommands();
const DeviceCommand* FindDeviceCommand(const std::string& name);

// Exit statuses of kinglet.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;   // the device refused or the link broke
inline constexpr int kExitUsage = 2;    // bad arguments
inline constexpr int kExitNoDevice = 3; // the device could not be reached
inline constexpr int kExitNotFound = 4; // no such process

} // namespace kinglet::cli
