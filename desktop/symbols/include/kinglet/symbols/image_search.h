#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kinglet::symbols {

// The folders of a ";"-separated search path, empty pieces dropped.
std::vector<std::string> splitSearchPath(std::string_view searchPath);

// Finds a file by name along a ";"-separated list of folders and returns its
// full path. A name with a folder part is looked up as it stands. Within a
// folder an exact match wins; otherwise the first name equal without regard
// to ASCII case (device file names are case-insensitive, the PC's may not be).
std::optional<std::string> findExecutableImage(std::string_view fileName,
                                               std::string_view searchPath);

} // namespace kinglet::symbols
