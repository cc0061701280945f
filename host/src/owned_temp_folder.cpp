#include "kinglet/host/owned_temp_folder.h"

#include <cerrno>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace kinglet::host {
namespace fs = std::filesystem;

namespace {

constexpr const char* kOwnerFile = ".owner";

// Makes the lock file, locks it and writes the owner's process id into it.
// The id is written only once the lock is held, so that a sweeper never takes
// a folder that is still being made (an empty lock file) for a stale one. A
// sweeper may hold the new file's lock for a moment while it looks: the lock
// is waited for.
int LockOwner(const fs::path& folder) {
    const int fd =
        ::open((folder / kOwnerFile).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    const std::string pid = std::to_string(::getpid()) + "\n";
    int locked;
    while ((locked = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (locked != 0 || ::write(fd, pid.data(), pid.size()) != static_cast<ssize_t>(pid.size())) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// True when the folder is this user's, has a complete lock file and nobody
// holds its lock.
bool IsStale(const fs::path& folder) {
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        return false;
    const int fd = ::open((folder / kOwnerFile).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    bool stale = false;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        stale = ::fstat(fd, &info) == 0 && info.st_size > 0;
    ::close(fd);
    return stale;
}

} // namespace

size_t RemoveStaleTempFolders(const std::string& prefix) {
    std::error_code error;
    const fs::path temp = fs::temp_directory_path(error);
    if (error)
        return 0;
    size_t removed = 0;
    for (fs::directory_iterator it(temp, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        if (!IsStale(it->path()))
            continue;
        std::error_code ignored;
        if (fs::remove_all(it->path(), ignored) > 0)
            ++removed;
    }
    return removed;
}

OwnedTempFolder::OwnedTempFolder(const std::string& prefix) {
    RemoveStaleTempFolders(prefix);
    std::string pattern = (fs::temp_directory_path() / (prefix + "XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        throw fs::filesystem_error("cannot make a temporary folder", pattern,
                                   std::error_code(errno, std::generic_category()));
    m_path = pattern;
    m_lock = LockOwner(m_path);
    if (m_lock < 0) {
        const std::error_code cause(errno, std::generic_category());
        Remove();
        throw fs::filesystem_error("cannot lock a temporary folder", pattern, cause);
    }
}

OwnedTempFolder::~OwnedTempFolder() {
    Remove();
}

OwnedTempFolder::OwnedTempFolder(OwnedTempFolder&& other) noexcept
    : m_path(std::move(other.m_path)), m_lock(other.m_lock) {
    other.m_path.clear();
    other.m_lock = -1;
}

OwnedTempFolder& OwnedTempFolder::operator=(OwnedTempFolder&& other) noexcept {
    if (this != &other) {
        Remove();
        m_path = std::move(other.m_path);
        m_lock = other.m_lock;
        other.m_path.clear();
        other.m_lock = -1;
    }
    return *this;
}

void OwnedTempFolder::Remove() {
    if (!m_path.empty()) {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
        m_path.clear();
    }
    if (m_lock >= 0) {
        ::close(m_lock);
        m_lock = -1;
    }
}

} // namespace kinglet::host
