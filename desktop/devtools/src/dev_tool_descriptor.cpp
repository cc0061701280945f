/*
 * Holds the fixed table that tells discovery where each developer environment keeps its folders
 * and tools in the registry, and hands it out as a span; platforms are found in the order of its
 * rows.
 */
#include "kinglet/devtools/dev_tool_descriptor.h"

namespace kinglet::devtools {
namespace {

using enum RegistryRoot;

// clang-format off
constexpr DevToolDescriptor kDescriptors[] = {
    {"Platform Builder", LocalMachine, std::nullopt, "SOFTWARE\\Microsoft\\Platform Builder",
     "Directories", "Tools", "cepb\\bin\\cepb.exe", "IDE Install Dir",
     "InitialDirectory", "MenuName", "PathName", "#"},
    {"eMbedded C++", CurrentUser, std::nullopt, "Software\\Microsoft\\CEStudio",
     "evc\\Directories", "evc\\Tools", "evc.exe", "Install Dirs",
     "InitialDirectory", "MenuName", "PathName", "#"},
    // The menu shows this name as it is spelt here.
    {"Visuall C++", CurrentUser, std::nullopt, "Software\\Microsoft\\DevStudio",
     "Directories", "Tools", "MSDEV.EXE", "Install Dirs",
     "InitialDirectory", "MenuName", "PathName", "#"},
    {"Visual Studio", CurrentUser, LocalMachine, "Software\\Microsoft\\VisualStudio",
     "", "External Tools", "devenv.exe", "InstallDir",
     "ToolDir", "ToolTitle", "ToolCmd", ""},
};
// clang-format on

} // namespace

// The table has static storage, so the span stays valid for the whole run and callers need no
// copy.
std::span<const DevToolDescriptor> DevToolDescriptors() {
    return kDescriptors;
}

} // namespace kinglet::devtools
