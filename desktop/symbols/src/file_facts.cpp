/*
 * Reads a file's time, size and kind through stat, with the time converted to 100 ns units since
 * 1601.
 */
#include "file_facts.h"

#include <sys/stat.h>

namespace kinglet::symbols {

namespace {
constexpr int64_t kSecondsFrom1601To1970 = 11644473600;
constexpr int64_t kFileTimeUnitsPerSecond = 10000000;
} // namespace

uint64_t fileTimeFromPosix(int64_t seconds, int64_t nanoseconds) {
    // The start of 1970 becomes 116444736000000000. The division drops what is below 100 ns, so
    // 250 ns adds 2 units.
    return uint64_t((seconds + kSecondsFrom1601To1970) * kFileTimeUnitsPerSecond +
                    nanoseconds / 100);
}

std::optional<FileFacts> fileFacts(const std::string& path) {
    struct stat facts {};
    // An empty path and any failure of stat, not just a missing file, give no facts. A symbolic
    // link is followed to its target.
    if (path.empty() || ::stat(path.c_str(), &facts) != 0)
        return std::nullopt;
    FileFacts result;
    result.lastWriteTime = fileTimeFromPosix(facts.st_mtim.tv_sec, facts.st_mtim.tv_nsec);
    result.size = uint64_t(facts.st_size);
    result.isDirectory = S_ISDIR(facts.st_mode);
    return result;
}

} // namespace kinglet::symbols
