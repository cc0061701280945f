/*
 * Picks the per-user state folder from the environment and creates uniquely named files in a given
 * folder. Creation runs in a fixed order: make the folder, restrict it to its user, prune old
 * files of the stem, then open the new one. Pruning is best effort, so a file that cannot be
 * removed does not stop the new one.
 */
#include "kinglet/host/user_folders.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace kinglet::host {
namespace fs = std::filesystem;

namespace {

// Removes the oldest <stem>-* files in folder so that at most keep remain.
void PruneOldest(const fs::path& folder, const std::string& stem, size_t keep) {
    std::vector<std::pair<fs::file_time_type, fs::path>> files;
    std::error_code error;
    const std::string start = stem + "-";
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        std::error_code ignored;
        if (name.compare(0, start.size(), start) == 0 && it->is_regular_file(ignored))
            files.emplace_back(it->last_write_time(ignored), it->path());
    }
    // Also keeps the unsigned subtraction below from wrapping around.
    if (files.size() <= keep)
        return;
    // Pairs sort by write time first and by path when times are equal, so the oldest come first.
    std::sort(files.begin(), files.end());
    for (size_t i = 0; i < files.size() - keep; ++i) {
        std::error_code ignored;
        fs::remove(files[i].second, ignored);
    }
}

} // namespace

fs::path UserStateFolder() {
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state)
        return fs::path(state) / "kinglet";
    if (const char* home = std::getenv("HOME"); home && *home)
        return fs::path(home) / ".local" / "state" / "kinglet";
    return {};
}

int CreateInstanceFile(const fs::path& folder, const std::string& stem, const std::string& suffix,
                       size_t keep, fs::path* path) {
    if (folder.empty())
        return -1;
    std::error_code error;
    fs::create_directories(folder, error);
    if (error)
        return -1;
    ::chmod(folder.c_str(), 0700);
    // Leaves one place for the new file: with keep 3, two old ones stay. A keep of 0 removes all
    // the old ones, yet the new file is still made.
    PruneOldest(folder, stem, keep > 0 ? keep - 1 : 0);
    std::string pattern = (folder / (stem + "-XXXXXX" + suffix)).string();
    const int fd = ::mkostemps(pattern.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
    if (fd >= 0 && path)
        *path = pattern;
    return fd;
}

} // namespace kinglet::host
