// Starting a developer tool on the PC: its command is the program, run with
// no arguments, the desktop program's environment and no descriptors beyond
// standard input, output and error, in the tool's folder. The desktop does not
// wait for the tool; its exit is only collected so that it leaves no zombie.
#pragma once

#include "kinglet/devtools/dev_tool_discovery.h"

#include <filesystem>
#include <optional>
#include <string>

namespace kinglet::devtools {

// The folder the tool starts in: its folder, unless that is empty or starts
// with "$" (an environment macro), when nullopt says the desktop program's own
// current folder applies.
std::optional<std::filesystem::path> ToolStartFolder(const DevTool& tool);

// A registry path as a file path of this PC: the registry writes folders with
// backslashes ("<install folder>\evc.exe"), which are folder separators here.
std::filesystem::path HostPath(std::string_view registryPath);

// Starts the tool. nullopt when it started; otherwise the message that says
// why not (a missing program, a missing folder, or the system's reason).
std::optional<std::string> StartDevTool(const DevTool& tool);

} // namespace kinglet::devtools
