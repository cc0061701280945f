// Path rules of the file search: a folder and a name joined by "\" (directly
// after the root "\"), within the 260-unit path buffer of the search.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kinglet::agent {

// Units of a search path including its NUL.
inline constexpr std::size_t kSearchPathUnits = 260;

// folder + "\" + name, or "\" + name when the folder is the root itself.
// Nothing when the result would not fit the path buffer with its NUL: such
// paths are refused rather than cut.
std::optional<std::u16string> JoinSearchPath(std::u16string_view folder, std::u16string_view name);

// The platform's search mode for CMD_FIND_FILES' flags: names (flag 2, or no
// flag), folders only (flag 4) or device names (flag 8), in that precedence.
int FindSearchMode(uint32_t flags);

} // namespace kinglet::agent
