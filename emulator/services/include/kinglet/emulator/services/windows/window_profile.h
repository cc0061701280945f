#pragma once
// The window tree of a profile ("windows.json"): a list of top-level windows,
// front first, each with its class, text, values, rectangle, owner and
// children. An owner is named by process (executable name) and thread (index
// among its threads); the kernel's process list resolves them to ids.

#include "kinglet/emulator/services/windows/window_manager.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace kinglet::emulator {

// (process id, thread id) for a process name and thread index, or nothing.
using OwnerResolver =
    std::function<std::optional<std::pair<uint32_t, uint32_t>>(const std::string&, uint32_t)>;

// Creates the windows; returns how many. Throws ServiceDataError for a malformed file.
size_t loadWindowProfile(WindowManager& windows, const std::filesystem::path& file,
                         const OwnerResolver& owners);
// The top-level windows of the file that the process of that name owns, with
// their children, on fresh handles: the windows of a program started after boot.
size_t loadProgramWindows(WindowManager& windows, const std::filesystem::path& file,
                          const std::string& processName, const OwnerResolver& owners);

} // namespace kinglet::emulator
