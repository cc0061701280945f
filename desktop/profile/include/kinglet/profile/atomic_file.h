// Replacing a file whole: the bytes go to an unnamed temporary file beside the
// target, which is synced, named and renamed over it, so an interrupted write
// never leaves a truncated file. A new file gets mode 0644; an existing one
// keeps its mode.
#pragma once

#include <filesystem>
#include <string>

namespace kinglet::shell {

// False on any failure; the temporary file is then removed and the target is
// left as it was.
bool ReplaceFileAtomically(const std::filesystem::path& path, const std::string& bytes);

// Removes the temporaries of `path` that processes which have ended left
// behind (killed between naming a temporary and renaming it).
void RemoveStaleTemporaries(const std::filesystem::path& path);

} // namespace kinglet::shell
