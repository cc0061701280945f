// Discovery of the development environments installed on the PC and the
// external tools registered in each, read from the PC's registry through a
// RegistryReader.
#pragma once

#include "kinglet/devtools/dev_tool_descriptor.h"
#include "kinglet/devtools/registry_reader.h"

#include <string>
#include <vector>

namespace kinglet::devtools {

// One startable entry. Texts are UTF-8; paths are as the registry holds them.
struct DevTool {
    std::string folder;  // working folder; ignored when empty or starting with "$"
    std::string title;   // the menu text
    std::string command; // full path of the program to start
    bool operator==(const DevTool&) const = default;
};

// One installed version of one environment.
struct DevToolPlatform {
    std::string name;           // the descriptor's display name
    std::string version;        // the version subkey's name, such as "4.0" or "7.1"
    std::string installFolder;  // the install folder value
    std::vector<DevTool> tools; // the environment itself first, then its registered tools
};

// Version names longer than this are not read.
inline constexpr size_t kMaxVersionNameLength = 64;
// Values are read into buffers of this many characters, the terminator
// included; a longer value does not count.
inline constexpr size_t kValueBufferLength = 260;

// Every platform of every descriptor, in table order and, within one
// descriptor, in the registry's enumeration order of its versions. A version
// is kept only when both its install folder and its tools key are found;
// every other failure drops just the descriptor, version or tool concerned.
std::vector<DevToolPlatform>
DiscoverDevTools(const RegistryReader& registry,
                 std::span<const DevToolDescriptor> descriptors = DevToolDescriptors());

} // namespace kinglet::devtools
