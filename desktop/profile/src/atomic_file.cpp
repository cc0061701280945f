#include "kinglet/profile/atomic_file.h"

#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kinglet::shell {
namespace fs = std::filesystem;
namespace {

bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// The name pattern of this process's temporary files beside the profile:
// <profile>.<pid>.XXXXXX, so that those of a process that has ended can be
// told apart and removed.
std::string TemporaryPattern(const fs::path& path) {
    return path.string() + "." + std::to_string(::getpid()) + ".XXXXXX";
}

} // namespace

// Removes the temporary files of the profile that processes which have ended
// left behind (killed between naming a temporary and renaming it).
void RemoveStaleTemporaries(const fs::path& path) {
    const std::string start = path.filename().string() + ".";
    std::error_code error;
    fs::path folder = path.parent_path();
    if (folder.empty())
        folder = ".";
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.size() <= start.size() || name.compare(0, start.size(), start) != 0)
            continue;
        const std::string rest = name.substr(start.size());
        const size_t dot = rest.find('.');
        int pid = 0;
        const auto [last, failed] = std::from_chars(rest.data(), rest.data() + dot, pid);
        if (dot == std::string::npos || failed != std::errc() || last != rest.data() + dot ||
            pid <= 0 || pid == ::getpid())
            continue;
        if (::kill(pid, 0) != 0 && errno == ESRCH)
            ::unlink(it->path().c_str());
    }
}

// Writes the bytes to an unnamed file in the target's folder, names it only
// once it is whole and renames it over the target; on any failure the target
// is left as it was and no temporary file stays. Only a kill between the
// naming and the rename can leave the named temporary; the next profile
// object of the file removes it.
bool ReplaceFileAtomically(const fs::path& path, const std::string& bytes) {
    struct stat existing {};
    const mode_t mode = ::stat(path.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : 0644;
    fs::path folder = path.parent_path();
    if (folder.empty())
        folder = ".";
    int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    const bool unnamed = fd >= 0;
    std::string temporary = TemporaryPattern(path);
    if (!unnamed) {
        // A file system without unnamed files: a named temporary from the start.
        fd = ::mkostemp(temporary.data(), O_CLOEXEC);
        if (fd < 0)
            return false;
    }
    bool ok = ::fchmod(fd, mode) == 0 && WriteAll(fd, bytes) && ::fsync(fd) == 0;
    if (ok && unnamed) {
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        ok = false;
        for (int attempt = 0; attempt < 100 && !ok; ++attempt) {
            temporary = TemporaryPattern(path);
            const int probe = ::mkostemp(temporary.data(), O_CLOEXEC); // a free name
            if (probe < 0)
                break;
            ::close(probe);
            ::unlink(temporary.c_str());
            ok = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) ==
                 0;
            if (!ok && errno != EEXIST)
                break;
        }
    }
    ok = (::close(fd) == 0) && ok;
    if (ok && ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        ok = false;
    } else if (!ok && !unnamed) {
        ::unlink(temporary.c_str());
    }
    return ok;
}

} // namespace kinglet::shell
