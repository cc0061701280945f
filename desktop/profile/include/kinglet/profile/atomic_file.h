// Replacing a file whole: the bytes go to a temporary file beside the target,
// which is synced and renamed over it, so an interrupted write never leaves a
// truncated file. A new file gets mode 0644; an existing one keeps its mode.
#pragma once

#include <filesystem>
#include <string>

namespace kinglet::shell {

// False on any failure; the temporary file is then removed and the target is
// left as it was.
bool ReplaceFileAtomically(const std::filesystem::path& path, const std::string& bytes);

} // namespace kinglet::shell
