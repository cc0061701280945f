// kinglet: the monitor's link, lists and formatters in a terminal.
#pragma once

#include "arguments.h"

#include <ostream>
#include <string>
#include <vector>

namespace kinglet::link {
class CDeviceLink;
}

namespace kinglet::cli {

// The whole program: parses the words after the program name, connects and
// runs the command. Returns the exit status.
int RunKinglet(const std::vector<std::string>& words, std::ostream& out, std::ostream& err);

// Runs a command that needs the device on an open link (the link is also what
// GetLink() returns). Tests call this with a scripted link.
int RunOnLink(const Arguments& arguments, link::CDeviceLink& link, std::ostream& out,
              std::ostream& err);

// Usage of every command, or of one.
std::string HelpText(const std::string& command = "");

} // namespace kinglet::cli
