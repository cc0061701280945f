// The development environments the Tools menu looks for, in search order, and
// where each keeps its install folder and its registered tools in the PC's
// registry.
#pragma once

#include "kinglet/devtools/registry_reader.h"

#include <optional>
#include <span>
#include <string_view>

namespace kinglet::devtools {

struct DevToolDescriptor {
    std::string_view displayName;
    RegistryRoot firstRoot;
    std::optional<RegistryRoot> secondRoot;
    std::string_view baseKey;
    std::string_view directoriesSubkey; // below the version key; may be empty
    std::string_view toolsSubkey;       // below the version key
    std::string_view programFile;       // relative to the install folder
    std::string_view installFolderValue;
    std::string_view toolFolderValue;
    std::string_view toolTitleValue;
    std::string_view toolCommandValue;
    std::string_view valueSuffix; // between a tool value's name and its number
};

// The four environments: Platform Builder, eMbedded C++, Visual C++ (shown as
// "Visuall C++") and Visual Studio.
std::span<const DevToolDescriptor> DevToolDescriptors();

} // namespace kinglet::devtools
