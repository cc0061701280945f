#pragma once
// The user's folders for Kinglet's own files outside the temporary folder.

#include <filesystem>
#include <string>

namespace kinglet::host {

// $XDG_STATE_HOME/kinglet, else ~/.local/state/kinglet; empty when neither is
// known. Not created.
std::filesystem::path UserStateFolder();

// A new file of its own in folder (made 0700 when missing), named
// <stem>-XXXXXX<suffix>, opened for writing with mode 0600 and close-on-exec.
// Returns the descriptor (-1 on failure) and sets *path. Before it is made,
// the oldest files of the same stem beyond keep are removed.
int CreateInstanceFile(const std::filesystem::path& folder, const std::string& stem,
                       const std::string& suffix, size_t keep, std::filesystem::path* path);

} // namespace kinglet::host
